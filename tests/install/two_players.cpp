// Built only against an installed zrv: one module loaded from its file and another from memory,
// rendered from two threads at the same time, must give each exactly the frames that a player
// rendering alone gives, for the first SECONDS of each song. Exits 1 on any difference.
//   two_players FILE_A FILE_B SECONDS
#include <zrv/zrv.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<char> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Up to `seconds` of the song, in blocks of varying size, so that two threads interleave finely.
std::vector<int16_t> RenderAll(zrv::Player& player, double seconds) {
  const size_t limit = size_t(seconds * player.Rate());
  std::vector<int16_t> out;
  std::vector<int16_t> block(4096 * size_t(player.Channels()));
  size_t asked = 1;
  for (size_t total = 0; total < limit && !player.Ended();) {
    asked = asked * 7 % 4093 + 1;
    const size_t got = player.Render(block.data(), std::min(asked, limit - total));
    out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(got * size_t(player.Channels())));
    total += got;
    if (got == 0) break;
  }
  return out;
}

bool Same(const char* what, const std::vector<int16_t>& alone, const std::vector<int16_t>& together) {
  if (alone.empty()) {
    std::fprintf(stderr, "two_players: %s: nothing rendered\n", what);
    return false;
  }
  if (alone == together) return true;
  size_t i = 0;
  while (i < alone.size() && i < together.size() && alone[i] == together[i]) ++i;
  std::fprintf(stderr, "two_players: %s: %zu samples alone, %zu together, first difference at %zu\n", what,
               alone.size(), together.size(), i);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: two_players FILE_A FILE_B SECONDS\n");
    return 2;
  }
  const char* fileA = argv[1];
  const std::vector<char> bytesB = ReadFile(argv[2]);
  const double seconds = std::atof(argv[3]);
  try {
    zrv::Player aloneA = zrv::Player::FromFile(fileA);
    const std::vector<int16_t> expectA = RenderAll(aloneA, seconds);
    zrv::Player aloneB = zrv::Player::FromMemory(bytesB.data(), bytesB.size());
    const std::vector<int16_t> expectB = RenderAll(aloneB, seconds);

    // Both load and render at once, each on its own thread.
    std::atomic<int> ready = 0;
    std::vector<int16_t> gotA, gotB;
    std::string failureA, failureB;
    auto run = [&](std::vector<int16_t>& got, std::string& failure, auto load) {
      try {
        zrv::Player player = load();
        ++ready;
        while (ready < 2) std::this_thread::yield();
        got = RenderAll(player, seconds);
      } catch (const zrv::Error& error) {
        ++ready;
        failure = error.what();
      }
    };
    std::thread a(run, std::ref(gotA), std::ref(failureA), [&] { return zrv::Player::FromFile(fileA); });
    std::thread b(run, std::ref(gotB), std::ref(failureB),
                  [&] { return zrv::Player::FromMemory(bytesB.data(), bytesB.size()); });
    a.join();
    b.join();
    for (const std::string& failure : {failureA, failureB}) {
      if (failure.empty()) continue;
      std::fprintf(stderr, "two_players: %s\n", failure.c_str());
      return 1;
    }
    const bool same = Same(fileA, expectA, gotA) & Same(argv[2], expectB, gotB);
    if (same) {
      std::printf("two_players: %zu and %zu frames, each as rendered alone\n", gotA.size() / size_t(aloneA.Channels()),
                  gotB.size() / size_t(aloneB.Channels()));
    }
    return same ? 0 : 1;
  } catch (const zrv::Error& error) {
    std::fprintf(stderr, "two_players: %s (error %d)\n", error.what(), error.Code());
    return 1;
  }
}
