// A program of another project that uses the engine as a library: it finds
// the e-mail addresses of a line and reports a compile error by its code.
#include <cstdio>
#include <string>

#include "engine/Pattern.h"

int main() {
  morvane::TPattern pattern;
  pattern.SetExpression("(\\w+)@(\\w+)\\.org");
  std::string hosts;
  for (bool found = pattern.Exec("mail a@b.org, c@d.org or x@y.net"); found;
       found = pattern.ExecNext()) {
    hosts += pattern.GroupText(2) + ";";
  }
  if (hosts != "b;d;") {
    std::fprintf(stderr, "consumer: found \"%s\", not \"b;d;\"\n", hosts.c_str());
    return 1;
  }

  pattern.SetExpression("a{3,2}");
  try {
    pattern.CompileExpression();
    std::fprintf(stderr, "consumer: a{3,2} compiled\n");
    return 1;
  } catch (const morvane::EPattern& error) {
    std::printf("consumer: %s; error %d: %s\n", hosts.c_str(), static_cast<int>(error.Code()),
                error.what());
  }
  return 0;
}
