// Fuzz target of the front end: any input is parsed and, when it parses,
// built into a model; nothing may crash or leak. Built with libFuzzer
// (-fsanitize=fuzzer) it explores; built without, its main replays the
// files and folders named on the command line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "fzn_ast.h"
#include "fzn_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  fzn::Model model;
  fzn::Error error;
  if (!fzn::parse(text, model, error)) return 0;
  cs_init();
  fzn::BuildOptions options;
  options.defaultRange = 1000;  // small domains keep each run quick
  fzn::Builder builder(options);
  bool consistent = true;
  builder.build(model, error, consistent);
  cs_end();
  return 0;
}

#ifndef QORV_LIBFUZZER
namespace {

int replay(const std::string &path) {
  DIR *dir = opendir(path.c_str());
  if (dir) {
    int n = 0;
    while (dirent *e = readdir(dir))
      if (e->d_name[0] != '.') n += replay(path + "/" + e->d_name);
    closedir(dir);
    return n;
  }
  // Named first, so that a crash's report follows the input's name.
  std::fprintf(stderr, "input %s\n", path.c_str());
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  int n = 0;
  for (int i = 1; i < argc; ++i) n += replay(argv[i]);
  std::printf("replayed %d inputs\n", n);
  return n > 0 ? 0 : 1;
}
#endif
