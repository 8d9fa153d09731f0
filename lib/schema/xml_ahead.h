#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/schema/budget.h"
#include "lib/schema/schema.h"
#include "lib/schema/xml_decode.h"
#include "lib/text/xml_tokenizer.h"
#include "lib/util/error.h"

// Reading a large XML document with readers ahead (read_ahead.h): the
// points, the reader of a run of the root's children from a point, and the
// walk taking over at a point.
//
// A reader ahead starts at its point as if it stood between two children of
// the first element, one element open and nothing else pending, and reads
// children that fill list fields (and unknown ones, which it skips) until
// anything else comes. Its entries are taken where the walk stands at that
// very offset between two children of the first element, with no end tag
// owed and the tokenizer's arrays as large as they were when it started:
// its own start with arrays as large as the walk's, so they grow where the
// walk's would, and it pays for them from its loan.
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
// on success. With notes, the walk tells them what it takes and passes over,
// alone (see ReadNotes).
Error DecodeXmlDocument(std::string_view input, const Type* type, void* value,
                        EntryBudget* left = nullptr, ReadNotes* notes = nullptr);
// The same, read from source as it goes. With read_ahead, readers ahead
// read from source too, on other threads, each from its own point: only for
// a source that serves reads from any offset at once.
// With notes, as above (and then no reader reads ahead).
Error DecodeXmlDocument(text::xml::Source& source, size_t size, const Type* type, void* value,
                        EntryBudget* left = nullptr, bool read_ahead = false,
                        ReadNotes* notes = nullptr);

// Decodes with decoder, over a document of size bytes, with readers ahead
// at points (ascending), whatever the size: each reads from source, or
// without one whole.substr(at), the document held whole. taken gets how
// many readers ahead had their entries taken. For tests, and the above.
Error DecodeXmlWithReadersAhead(XmlDecoder& decoder, std::string_view whole,
                                text::xml::Source* source, uint64_t size,
                                const std::vector<uint64_t>& points, const Type* type, void* value,
                                size_t* taken = nullptr);

}  // namespace qm::schema
