// The fuzz targets' entry outside a libFuzzer build: runs the target once on each file it is given, so the
// normal build compiles and lints the targets and ctest replays their seeds.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const std::span<char*> paths(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  for (const char* path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << path << "\n";
      return 1;
    }
    const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    (void)LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::cout << "replayed " << paths.size() << " inputs\n";
  return 0;
}
