// Addresses as a person types or pastes them, made ready for the check and
// the download.
#include <gtest/gtest.h>

#include "app/fetch/Address.h"
#include "app/main.h"

namespace morvane {
namespace {

struct TAddressCase {
  std::string_view typed;
  std::string_view prepared;
  bool passes_check;
};

TEST(AddressForRequest, Table) {
  const TAddressCase cases[] = {
      // ASCII comes as typed, spaces around it trimmed
      {"http://example.org/a b", "http://example.org/a b", true},
      {"  http://example.org/\t\n", "http://example.org/", true},
      {"example.org", "example.org", false},  // no scheme and no www: as ever
      {"http://", "http://", false},
      {"", "", false},
      // hosts in other letters take their IDNA form
      {"http://пример.рф/", "http://xn--e1afmkfd.xn--p1ai/", true},
      {"HTTP://ПРИМЕР.РФ", "HTTP://xn--e1afmkfd.xn--p1ai", true},
      {"пример.рф", "http://xn--e1afmkfd.xn--p1ai", true},
      {" www.пример.рф ", "http://www.xn--e1afmkfd.xn--p1ai", true},
      // (the check has never taken a user name before the host)
      {"https://user@пример.рф:8080/x", "https://user@xn--e1afmkfd.xn--p1ai:8080/x", false},
      // the rest is percent-encoded as UTF-8
      {"http://пример.рф/страница",
       "http://xn--e1afmkfd.xn--p1ai/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0", true},
      {"http://example.org/ё?q=да#я", "http://example.org/%D1%91?q=%D0%B4%D0%B0#%D1%8F", true},
      // a host with no IDNA form is left for the check to refuse
      {"http://при мер.рф/", "http://при мер.рф/", false},
  };
  for (const TAddressCase& c : cases) {
    const std::string prepared = AddressForRequest(c.typed);
    EXPECT_EQ(prepared, c.prepared) << "'" << c.typed << "'";
    EXPECT_EQ(LooksLikeAddress(prepared), c.passes_check) << "'" << c.typed << "'";
  }
}

}  // namespace
}  // namespace morvane
