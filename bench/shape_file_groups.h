// Shape files named on a benchmark's command line, in groups: the files before any
// --group=NAME form the group "shape_files", those after it the group NAME. The benchmarks make
// one input of each group (bench/theme_cursors passes cursor animations and photographs).
#pragma once

#include <string>
#include <utility>
#include <vector>

// A group's name, then its files.
using ShapeFileGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Takes the groups out of the arguments, leaving the options (arguments that start with '-')
// for Google Benchmark. Groups without files are left out.
inline ShapeFileGroups TakeShapeFileGroups(int& Argc, char** Argv) {
  ShapeFileGroups groups{{"shape_files", {}}};
  int kept = 1;
  for (int i = 1; i < Argc; ++i) {
    const std::string arg = Argv[i];
    if (arg.starts_with("--group="))
      groups.push_back({arg.substr(8), {}});
    else if (arg.starts_with("-"))
      Argv[kept++] = Argv[i];
    else
      groups.back().second.push_back(arg);
  }
  Argc = kept;
  std::erase_if(groups, [](const auto& Group) { return Group.second.empty(); });
  return groups;
}
