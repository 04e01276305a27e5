// Runs a fuzz target once per input, without libFuzzer, so that the kept
// crash reproducers and the golden cases run as ordinary tests under any
// compiler and sanitizer. Arguments are files or directories of files;
// after --split, files are cut into cases at lines "// -----".
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void collect(const std::string &path, std::vector<std::string> &files) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(path);
    return;
  }
  if (DIR *dir = ::opendir(path.c_str())) {
    while (dirent *entry = ::readdir(dir))
      if (entry->d_name[0] != '.') collect(path + "/" + entry->d_name, files);
    ::closedir(dir);
  }
}

std::vector<std::string> splitCases(const std::string &text) {
  std::vector<std::string> cases(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("// -----", 0) == 0 && line.find_first_not_of(" \t\r", 8) == std::string::npos)
      cases.emplace_back();
    else
      cases.back() += line + "\n";
  }
  return cases;
}

void run(const std::string &input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

}  // namespace

int main(int argc, char **argv) {
  bool split = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--split") == 0)
      split = true;
    else
      collect(argv[i], files);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--split] file-or-directory...\n", argv[0]);
    return 2;
  }
  size_t inputs = 0;
  for (const std::string &file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!split) {
      run(text.str());
      ++inputs;
      continue;
    }
    for (const std::string &c : splitCases(text.str())) {
      run(c);
      ++inputs;
    }
  }
  std::printf("%zu inputs passed\n", inputs);
  return 0;
}
