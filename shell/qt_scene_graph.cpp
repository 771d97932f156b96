// The Qt side of the scene graph choice: the renderer of the OpenGL context Qt shares between
// its windows, and the graphics interface of every Qt Quick window made afterwards.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>
#include <cstdlib>

#include "scene_graph.h"

namespace tavelo::shell {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The renderer of the context Qt made for sharing (AA_ShareOpenGLContexts), which the scene
// graph would draw with; none without a usable OpenGL.
std::optional<std::string> shared_gl_renderer() {
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  if (!shared || !shared->isValid()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  if (!surface.isValid() || !shared->makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
  std::optional<std::string> renderer;
  if (name) renderer = std::string(name);
  shared->doneCurrent();
  return renderer;
}

}  // namespace

void apply_scene_graph_choice() {
  const SceneGraphOverrides overrides{variable("QT_QUICK_BACKEND"), variable("QSG_RHI_BACKEND")};
  const bool asked = !overrides.quick_backend.empty() || !overrides.rhi_backend.empty();
  const SceneGraphChoice choice =
      choose_scene_graph(asked ? std::nullopt : shared_gl_renderer(), overrides);
  if (choice.scene_graph == SceneGraph::software) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  std::fprintf(stderr, "Tavelo Desktop: %s\n", choice.log_line.c_str());
}

}  // namespace tavelo::shell
