/*
 * Checks how choose_scene_graph turns an OpenGL renderer name and two Qt settings into a scene
 * graph and a log line. A table of names runs through one parameterized test with both settings
 * unset; separate tests cover a missing name and a set variable, which outranks the name.
 */
#include "scene_graph.h"

#include <gtest/gtest.h>

namespace tavelo::shell {
namespace {

struct RendererCase {
  const char* renderer;
  SceneGraph expected;
};

class RendererChoice : public testing::TestWithParam<RendererCase> {};

TEST_P(RendererChoice, SoftwareOpenGlChoosesTheSoftwareSceneGraph) {
  const auto& [renderer, expected] = GetParam();
  const SceneGraphChoice choice = choose_scene_graph(std::string(renderer), {});
  EXPECT_EQ(choice.scene_graph, expected) << renderer;
  EXPECT_NE(choice.log_line.find(renderer), std::string::npos) << choice.log_line;
}

// The AMD name contains LLVM yet expects open_gl, so matching on LLVM alone would misjudge a
// hardware driver. The zink name carries llvmpipe in its brackets and expects software.
INSTANTIATE_TEST_SUITE_P(
    Renderers, RendererChoice,
    testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", SceneGraph::software},
                    RendererCase{"softpipe", SceneGraph::software},
                    RendererCase{"Software Rasterizer", SceneGraph::software},
                    RendererCase{"Google SwiftShader", SceneGraph::software},
                    RendererCase{"zink (llvmpipe (LLVM 15.0.6, 256 bits))", SceneGraph::software},
                    RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", SceneGraph::open_gl},
                    RendererCase{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)",
                                 SceneGraph::open_gl},
                    RendererCase{"NVIDIA GeForce GTX 1650/PCIe/SSE2", SceneGraph::open_gl}));

TEST(SceneGraphChoice, NoOpenGlAtAllDrawsInSoftware) {
  EXPECT_EQ(choose_scene_graph(std::nullopt, {}).scene_graph, SceneGraph::software);
  // An empty name counts as no OpenGL, just like nullopt.
  EXPECT_EQ(choose_scene_graph(std::string(), {}).scene_graph, SceneGraph::software);
}

TEST(SceneGraphChoice, AQtVariableTheUserSetLeavesTheChoiceToQtAndIsNamed) {
  // The pair holds QT_QUICK_BACKEND first and QSG_RHI_BACKEND second; either one set gives
  // as_asked, here even with llvmpipe.
  const auto kept = choose_scene_graph(std::string("llvmpipe"), {"", "opengl"});
  EXPECT_EQ(kept.scene_graph, SceneGraph::as_asked);
  EXPECT_NE(kept.log_line.find("QSG_RHI_BACKEND=opengl"), std::string::npos);
  const auto forced = choose_scene_graph(std::string("NVIDIA GeForce"), {"software", ""});
  EXPECT_EQ(forced.scene_graph, SceneGraph::as_asked);
  EXPECT_NE(forced.log_line.find("QT_QUICK_BACKEND=software"), std::string::npos);
}

}  // namespace
}  // namespace tavelo::shell
