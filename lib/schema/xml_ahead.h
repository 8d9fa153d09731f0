#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/schema/budget.h"
#include "lib/schema/schema.h"
#include "lib/text/xml_tokenizer.h"
#include "lib/util/error.h"

// Reading a large document on several threads.
//
// Most of a large document is one long run of list entries right under its
// first element (folders, then devices). While the decoder reads the first
// part of that run, other threads can read the parts after it, if they know
// where one entry ends and the next begins. Such a point is only a guess from
// the text around where a part should start (FindReadAheadPoint), and it is
// never trusted. Each reader ahead stops where the next one begins; to the
// decoder, each is what a single one would be:
//
// - The reader ahead starts at the point as if it stood between two children
//   of the first element, one element open and nothing else pending, and
//   reads children that fill list fields (and unknown ones, which it skips)
//   until anything else comes: another field, the end, an error, or the
//   next reader's point.
// - Its entries are taken only when the decoder, reading from the start,
//   comes to that very offset between two children of the first element.
//   From there the tokenizer's state is the one the reader ahead started
//   with, so both read the same tokens and the same entries; the decoder
//   appends them and goes on where the reader ahead stopped: at the next
//   reader's point, where it meets that one at once, or at what the reader
//   ahead stopped at, which it then reads again itself (an error there is
//   reported by the decoder, with its own line count).
// - The memory budget comes out the same. A reader ahead reads on a loan of
//   an even share of the decoder's budget and starts with arrays as large as
//   the decoder's, so where it gets through, reading alone from the point
//   (with at least the loan left) gets through too, paying the same step by
//   step. When the decoder's arrays grew before it came to the point, the
//   entries are dropped; when the decoder runs short while loans are out,
//   the readers ahead are stopped and the loans come back first.
//
// In every other case what was read ahead is dropped and the decoder reads
// on alone (and may still meet a later reader ahead at its point), so the
// outcome is always the one of reading alone.
namespace qm::schema {

// Where a reader ahead may start in a document whose first element is a
// record of the table root: just past an end tag of one of its list
// entries, when the next child is a list entry too, at the indentation of
// the first child. head is the start of the document, middle its bytes from
// offset middle_at on. 0 when nothing fits.
uint64_t FindReadAheadPoint(std::string_view head, std::string_view middle, uint64_t middle_at,
                            const Record& root);

// Decodes the document's first element into value as XmlDecoder does, with
// readers ahead when the document is large and more processors are there
// (one reader per processor, up to eight, each with at least 1 MiB).
// With left, what is left of the budget for the input's size is stored there
// on success.
Error DecodeXmlDocument(std::string_view input, const Type* type, void* value,
                        EntryBudget* left = nullptr);
Error DecodeXmlDocument(text::xml::Source& source, size_t size, const Type* type, void* value,
                        EntryBudget* left = nullptr);

}  // namespace qm::schema
