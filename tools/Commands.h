#pragma once
// virkotool's commands over whole collections. Each takes the arguments
// after its name and returns the exit status.

#include <string>
#include <vector>

namespace virko::tool {

int Validate(const std::vector<std::string>& args);
int Export(const std::vector<std::string>& args);
int Segment(const std::vector<std::string>& args);

}  // namespace virko::tool
