/*
 * Gives each test a folder of its own under the system temporary directory and removes it
 * recursively when the object goes. readText, writeText and folderListing read, write and list the
 * files there. endsWithoutAPipeWriter puts a time limit on a job that may block opening a named
 * pipe.
 */
#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A process-wide counter together with the pid keeps names unique across objects and across test
  // processes: pid 4242 gives hb_files_4242_0, then hb_files_4242_1.
  static std::atomic<int> counter{0};
  dir = fs::temp_directory_path() /
        ("hb_files_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  // Clears anything left under the same name by an earlier process that had the same pid.
  fs::remove_all(dir);
  fs::create_directories(dir);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(dir, ec);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string folderListing(const std::string& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    std::error_code sizeError;
    // Entries that are not regular files are listed with size 0.
    const auto size = e.is_regular_file(sizeError) ? e.file_size(sizeError) : 0;
    lines.push_back(e.path().filename().string() + " " + std::to_string(size));
  }
  std::sort(lines.begin(), lines.end());
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

bool endsWithoutAPipeWriter(const std::string& fifo, const std::function<void()>& work) {
  std::future<void> done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  // Opening without blocking succeeds only while a reader waits.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    // Each successful open gives the blocked reader a writer, and the immediate close lets it see
    // end of file. This repeats every 10 ms until work returns.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  return false;
}
