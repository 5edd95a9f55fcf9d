/*
 * Copies the window's inputs into one struct, its patterns indexed by edit number less
 * FirstPatternEdit.
 */
#include "ui/RequestInputs.h"

namespace morvane {
namespace {
constexpr int FirstPatternEdit = EmailEdit;
constexpr int LastPatternEdit = OwnEdit;
// Changing only the edit range or only the array size stops the build, so the index stays in
// bounds.
static_assert(std::tuple_size_v<decltype(TRequestInputs::patterns)> ==
              LastPatternEdit - FirstPatternEdit + 1);
}  // namespace

TRequestInputs TRequestInputs::Take(TRequestView& window) {
  TRequestInputs inputs;
  inputs.address = window.AddressText();
  for (int edit = FirstPatternEdit; edit <= LastPatternEdit; ++edit)
    inputs.patterns[edit - FirstPatternEdit] = window.PatternText(edit);
  inputs.group_number = window.GroupNumberText();
  inputs.charset_choice = window.CharsetChoice();
  inputs.page = window.PageText();
  inputs.content_type = window.PageContentType();
  return inputs;
}

const std::string& TRequestInputs::Pattern(int edit) const {
  // Static because a reference to it is returned and must outlive the call.
  static const std::string none;
  if (edit < FirstPatternEdit || edit > LastPatternEdit) return none;
  return patterns[edit - FirstPatternEdit];
}

}  // namespace morvane
