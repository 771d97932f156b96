/*
 * Turns the OpenGL renderer string and the user's overrides into a scene graph choice plus the log
 * line that explains it, without calling Qt or keeping state. The first matching case wins: an
 * override, no renderer, a software renderer, then OpenGL for the rest.
 */
#include "scene_graph.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavelo::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view gl_renderer) {
  // Entries must be lower case, since they are searched for in the lowered name: "LLVMPIPE (LLVM)"
  // becomes "llvmpipe (llvm)" and matches the first.
  static constexpr std::array<std::string_view, 5> software = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
  const std::string name = lower(gl_renderer);
  return std::ranges::any_of(
      software, [&name](std::string_view word) { return name.find(word) != std::string::npos; });
}

SceneGraphChoice choose_scene_graph(const std::optional<std::string>& gl_renderer,
                                    const SceneGraphOverrides& overrides) {
  if (!overrides.quick_backend.empty() || !overrides.rhi_backend.empty()) {
    // With both overrides set, the log line names only QT_QUICK_BACKEND.
    const std::string asked = !overrides.quick_backend.empty()
                                  ? "QT_QUICK_BACKEND=" + overrides.quick_backend
                                  : "QSG_RHI_BACKEND=" + overrides.rhi_backend;
    return {SceneGraph::as_asked, "the window's scene graph follows " + asked};
  }
  // Must precede the checks below, which dereference the optional.
  if (!gl_renderer || gl_renderer->empty()) {
    return {SceneGraph::software,
            "no OpenGL context could be made; the window draws with Qt's software scene graph"};
  }
  if (is_software_renderer(*gl_renderer)) {
    return {SceneGraph::software, "the only OpenGL is the software renderer \"" + *gl_renderer +
                                      "\"; the window draws with Qt's software scene graph "
                                      "(QSG_RHI_BACKEND=opengl keeps OpenGL)"};
  }
  return {SceneGraph::open_gl,
          "the window draws with OpenGL on \"" + *gl_renderer +
              "\" (QT_QUICK_BACKEND=software chooses Qt's software scene graph)"};
}

}  // namespace tavelo::shell
