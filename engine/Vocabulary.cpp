// The modifier letters; see Vocabulary.h.
#include "engine/Vocabulary.h"

namespace morvane {

bool ApplyModifierLetters(std::string_view letters, std::uint32_t& bits) {
  bool setting = true;
  for (char c : letters) {
    if (c == '-') {
      setting = false;  // no way back to setting within one string
      continue;
    }
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::size_t index = ModifierLetters.find(lower);
    if (index == std::string_view::npos) return false;
    std::uint32_t bit = std::uint32_t{1} << index;
    bits = setting ? (bits | bit) : (bits & ~bit);
  }
  return true;
}

}  // namespace morvane
