// What a client prints with cl_shownet 3, read back: the snapshots it
// parsed, as "number/delta" pairs, for comparing a demo's playback with the
// session it recorded.
#pragma once

#include <regex>
#include <string>
#include <vector>

// The (snapshot, delta) pairs printed between two positions of the output.
inline std::vector<std::string> ShownetSnapshots(const std::string &out, size_t from = 0,
                                                 size_t to = std::string::npos) {
  std::vector<std::string> lines;
  static const std::regex re("snapshot:(-?\\d+)  delta:(-?\\d+)");
  const std::string part = out.substr(from, to == std::string::npos ? std::string::npos : to - from);
  for (std::sregex_iterator it(part.begin(), part.end(), re), end; it != end; ++it) {
    lines.push_back((*it)[1].str() + "/" + (*it)[2].str());
  }
  return lines;
}

// The snapshots a recording to path (as "record" names it, for example
// "demos/take1.dm_84") took: those parsed after it began and before
// "Stopped demo.", from the first one not delta-coded on, as a demo starts.
inline std::vector<std::string> RecordedSnapshots(const std::string &out, const std::string &path) {
  const size_t begin = out.find("recording to " + path + ".");
  if (begin == std::string::npos) return {};
  std::vector<std::string> recorded = ShownetSnapshots(out, begin, out.find("Stopped demo.", begin));
  while (!recorded.empty() && recorded.front().find("/-1") == std::string::npos) {
    recorded.erase(recorded.begin());
  }
  return recorded;
}
