#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelo::shell {

// How the window's Qt Quick scene graph (which draws the web view) renders.
enum class SceneGraph {
  open_gl,   // Qt's default, OpenGL through the RHI
  software,  // Qt's own raster renderer
  as_asked,  // Qt's variables set by the user decide
};

struct SceneGraphChoice {
  SceneGraph scene_graph = SceneGraph::open_gl;
  std::string log_line;  // said once at start-up
};

// What the user asked through Qt's own variables (empty when unset).
struct SceneGraphOverrides {
  std::string quick_backend;  // QT_QUICK_BACKEND, e.g. "software"
  std::string rhi_backend;    // QSG_RHI_BACKEND, e.g. "opengl"
};

// True for the renderer strings of OpenGL drivers that draw on the CPU (Mesa's llvmpipe,
// softpipe and swrast, SwiftShader).
[[nodiscard]] bool is_software_renderer(std::string_view gl_renderer);

// OpenGL over a software rasteriser costs more than Qt's software scene graph, so that is chosen
// when the machine's only OpenGL is a software one, or none could be made (`gl_renderer`
// empty); a user's QT_QUICK_BACKEND or QSG_RHI_BACKEND leaves it to Qt.
[[nodiscard]] SceneGraphChoice choose_scene_graph(const std::optional<std::string>& gl_renderer,
                                                  const SceneGraphOverrides& overrides);

// Main thread, after the application object exists and before the first window: probes the
// OpenGL renderer, applies the choice and logs it.
void apply_scene_graph_choice();

}  // namespace tavelo::shell
