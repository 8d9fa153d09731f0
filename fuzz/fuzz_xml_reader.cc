// The XML reader on arbitrary bytes: the tokenizer must end on every input,
// the reader must give the same tree or error whether the input is held whole
// or streamed in small pieces, and with or without readers ahead on threads
// of their own (one or two, started just past a '>' that the input picks),
// and a document that decodes must print canonical XML that decodes again to
// the same print, and whose JSON form, read by the JSON reader, gives the
// same tree. The error that a head of the input shows is the whole input's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/schema/xml_ahead.h"
#include "lib/schema/xml_decode.h"
#include "lib/text/xml_tokenizer.h"
#include "tests/support/json_form.h"
#include "tests/support/piece_source.h"

namespace {

using qm::fuzz::Check;
using qm::testsupport::PieceSource;

std::string Print(const qm::config::Configuration& cfg) {
  qm::testsupport::StringWriter w;
  Check(!qm::config::WriteXML(cfg, w), "printing into memory cannot fail");
  return w.out;
}

// The token kinds and names, and the error, as one text.
std::string Tokenize(qm::text::xml::Tokenizer& tok, std::string_view input) {
  qm::text::xml::Token t;
  std::string out;
  // Every token consumes input or closes an element, so this many steps are
  // always enough for the tokenizer to end.
  for (size_t steps = 0; steps <= 2 * input.size() + 2; ++steps) {
    if (qm::Error err = tok.Next(t)) return out + "ERR " + err.message();
    if (t.kind == qm::text::xml::TokenKind::kEnd) return out + "END";
    out += std::to_string(static_cast<int>(t.kind));
    out.append(t.name.local).append(t.text.raw).push_back('|');
  }
  qm::fuzz::Fail("tokenizer did not end", input);
}

size_t PieceSize(std::string_view input) {
  return 1 + input.size() % 7;
}

// Where readers ahead start: just past one of the '>' of the input (where
// children end; PickPoints).
std::vector<uint64_t> AheadPoints(std::string_view input) {
  std::vector<uint64_t> ends;
  for (size_t i = 0; i + 1 < input.size(); ++i) {
    if (input[i] == '>') ends.push_back(i + 1);
  }
  return qm::fuzz::PickPoints(ends, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qm::text::xml::Tokenizer whole(input);
  PieceSource pieces(input, PieceSize(input));
  qm::text::xml::Tokenizer streamed(pieces);
  std::string tokens = Tokenize(whole, input);
  std::string streamed_tokens = Tokenize(streamed, input);
  Check(tokens == streamed_tokens, "streamed tokens are the whole input's", tokens,
        streamed_tokens);

  qm::config::Configuration first;
  qm::Error decode_err = qm::config::DecodeXML(input, first);
  PieceSource again_pieces(input, PieceSize(input));
  qm::config::Configuration from_stream;
  qm::Error stream_err = qm::schema::DecodeXmlDocument(
      again_pieces, input.size(), qm::schema::kTypeOf<qm::config::Configuration>, &from_stream);
  Check(decode_err.message() == stream_err.message(), "streamed errors are the whole input's",
        decode_err.message(), stream_err.message());
  // A head's error, where the head shows one, is the whole input's.
  if (qm::Error head_err = qm::config::XMLHeadError(qm::fuzz::HeadOf(input))) {
    Check(head_err.message() == decode_err.message(), "a head's error is the whole input's",
          decode_err.message(), head_err.message());
  }

  qm::config::Configuration with_ahead;
  qm::Error ahead_err;
  if (std::vector<uint64_t> points = AheadPoints(input); !points.empty()) {
    qm::schema::XmlDecoder decoder(input);
    ahead_err = qm::schema::DecodeXmlWithReadersAhead(
        decoder, input, nullptr, input.size(), points,
        qm::schema::kTypeOf<qm::config::Configuration>, &with_ahead);
    Check(decode_err.message() == ahead_err.message(),
          "errors with a reader ahead are those of reading alone", decode_err.message(),
          ahead_err.message());
  } else if (!decode_err) {
    (void)qm::config::DecodeXML(input, with_ahead);
  }
  if (decode_err) return 0;
  std::string printed = Print(first);
  Check(Print(from_stream) == printed, "a streamed document gives the same tree", printed,
        Print(from_stream));
  Check(Print(with_ahead) == printed, "a reader ahead gives the tree of reading alone", printed,
        Print(with_ahead));
  qm::config::Configuration second;
  qm::Error err = qm::config::DecodeXML(printed, second);
  Check(!err, "the canonical print decodes", printed, err.message());
  std::string again = Print(second);
  Check(again == printed, "the canonical print is a fixed point", printed, again);

  // The same tree through the JSON reader.
  qm::testsupport::ClearXmlOnlyFields(first);
  std::string json;
  if (!qm::testsupport::AppendJsonForm(qm::schema::kTypeOf<qm::config::Configuration>, &first,
                                       json)) {
    return 0;  // a value without a JSON form (a float that is not finite)
  }
  qm::config::Configuration from_json;
  err = qm::config::DecodeJSON(json, from_json);
  Check(!err, "the JSON form decodes", json, err.message());
  std::string via_xml = Print(first);
  std::string via_json = Print(from_json);
  Check(via_xml == via_json, "XML and JSON readers agree", via_xml, via_json);
  return 0;
}
