#pragma once
// The commands over the circular code: render a blob's circle, decode circles from pictures, and enroll the
// account of an enrollment circle or import link.

#include <string>
#include <vector>

#include "cli/context.h"
#include "enrollment/visual_code_enrollment.h"

namespace zelvio::cli {

void runRender(const Context& context, const std::vector<std::string>& words);
void runDecode(const Context& context, const std::vector<std::string>& words);
void runEnroll(const Context& context, const std::vector<std::string>& words);

// What the circle in a picture file holds, read at the context's time; the scan line goes to stderr.
VisualEnrollResult decodePicture(const Context& context, const std::string& file);

}  // namespace zelvio::cli
