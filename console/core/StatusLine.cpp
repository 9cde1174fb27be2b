#include "console/core/StatusLine.hpp"

#include <sys/statvfs.h>
#include <charconv>
#include <cmath>
#include <vector>

#include "console/core/Share.hpp"

namespace qh {

DiskInfo CwdDiskStats::stat() {
  struct statvfs st {};
  if (::statvfs(".", &st) != 0) return {};
  return {true, uint64_t(st.f_bavail) * st.f_frsize, uint64_t(st.f_blocks) * st.f_frsize};
}

std::string formatNumber(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // "-0.0" reads as "0.0".
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  size_t start = s.front() == '-' ? 1 : 0;
  size_t dot = s.find('.');
  if (dot == std::string::npos) dot = s.size();
  for (size_t i = dot; i > start + 3; i -= 3) s.insert(i - 3, ",");
  return s;
}

namespace {

// "0" + trimmed piece as a signed 64-bit number; anything unreadable is 0.
int64_t counter(std::string_view piece) {
  std::string s = "0" + trimmed(piece);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

std::vector<std::string_view> splitEvery(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (true) {
    size_t next = line.find(sep, pos);
    out.push_back(line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out = splitEvery(text, '\n');
  for (auto& l : out)
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return out;
}

// a * 100 / b, with 0 for an empty base; computed as a 32-bit float.
float percent(int64_t a, int64_t b) {
  if (b == 0) return 0.0f;
  return float(double(a) * 100.0 / double(b));
}

}  // namespace

std::string statusLine(const std::optional<std::string>& procStat, const std::optional<std::string>& procMeminfo,
                       const DiskInfo& disk, CpuCounters& last, std::string_view buildStamp) {
  std::string text = "??";

  if (procStat) {
    for (std::string_view raw : lines(*procStat)) {
      std::string line(raw);
      auto firstPiece = splitEvery(raw, ' ');
      if (trimmed(firstPiece[0]) != "cpu") continue;
      for (int i = 0; i < 12; ++i) line += " 0";
      auto pieces = splitEvery(line, ' ');
      int64_t c[10];
      int64_t total = 0;
      for (int i = 0; i < 10; ++i) {
        c[i] = size_t(i + 2) < pieces.size() ? counter(pieces[size_t(i + 2)]) : 0;
        total += c[i];
      }
      int64_t idle = c[3], iowait = c[4];
      int64_t delta = total - last.total;
      float cpu = 0.0f, io = 0.0f;
      if (delta != 0) {
        float idleShare = percent(idle - last.idle, delta);
        io = percent(iowait - last.io, delta);
        cpu = 100.0f - idleShare - io;
      }
      text = "CPU: " + N1(cpu) + "%" + ", IO: " + N1(io) + "%";
      last.idle = idle;
      last.io = iowait;
      last.total = total;
      break;
    }
  }

  {
    float used = disk.size ? 100.0f - percent(int64_t(disk.free), int64_t(disk.size)) : 0.0f;
    float freeGb = float(double(disk.free) / double(1ull << 30));
    text += ", Disk: " + N1(used) + "%, " + N2(freeGb) + "GB frei";
  }

  int64_t memTotal = 0, memAvailable = 0, swapTotal = 0, swapFree = 0;
  if (procMeminfo) {
    for (std::string_view raw : lines(*procMeminfo)) {
      std::vector<std::string_view> pieces;
      for (auto p : splitEvery(raw, ' '))
        if (!p.empty()) pieces.push_back(p);
      if (pieces.size() < 1) continue;
      int64_t value = pieces.size() > 1 ? counter(pieces[1]) : 0;
      if (pieces[0] == "MemTotal:")
        memTotal = value;
      else if (pieces[0] == "MemAvailable:")
        memAvailable = value;
      else if (pieces[0] == "SwapTotal:")
        swapTotal = value;
      else if (pieces[0] == "SwapFree:")
        swapFree = value;
    }
  }
  {
    float used = memTotal ? 100.0f - percent(memAvailable, memTotal) : 0.0f;
    text += ", Mem: " + N1(used) + "%, " + N2(float(double(memAvailable) / double(1 << 20))) + "GB frei";
  }
  if (swapTotal > 0) {
    text += ", Swap: " + N1(percent(swapFree, swapTotal)) + "%, " + N2(float(double(swapFree) / double(1 << 20))) +
            "GB frei";
  }
  text += ", Version: ";
  text += buildStamp;
  return text;
}

}  // namespace qh
