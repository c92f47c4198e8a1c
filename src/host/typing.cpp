/*
 * Joins the fields into one text and later turns a count of typed code points back into whole and
 * partly typed fields. Both steps rest on the same `field_ends`.
 */
#include "host/typing.h"

#include <utility>

namespace vantle {

// Ends are appended, so `field_ends` must come in empty.
SecretCodePoints typed_text(const TypingRequest& request, std::vector<std::size_t>& field_ends) {
  SecretCodePoints text;
  for (std::size_t i = 0; i < request.fields.size(); ++i) {
    if (i > 0) text.push_back(U'\t');
    text.append(decode_utf8(request.fields[i].view()).view());
    field_ends.push_back(text.size());
  }
  return text;
}

TypingOutcome typing_outcome(TypingStop stop, std::size_t typed,
                             const std::vector<std::size_t>& field_ends, std::string detail) {
  TypingOutcome outcome{stop, 0, false, std::move(detail)};
  for (std::size_t end : field_ends) {
    if (typed < end) break;
    ++outcome.fields_typed;
  }
  // Skips the Tab after the last whole field. Fields `ab` and `cd` end at 2 and 5: 3 typed gives a
  // start of 3 and nothing partial, 4 typed is partial.
  const std::size_t field_start =
      outcome.fields_typed == 0 ? 0 : field_ends[outcome.fields_typed - 1] + 1;
  outcome.partial =
      stop != TypingStop::none && outcome.fields_typed < field_ends.size() && typed > field_start;
  return outcome;
}

}  // namespace vantle
