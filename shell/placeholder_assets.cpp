/*
 * Serves a small built-in page, with its script and stylesheet, from memory through the asset
 * source interface. The page shows a loading text until its script runs and reports whether the
 * native side is present. Paths outside the fixed table yield no asset.
 */
#include <map>

#include "asset_source.h"

namespace tavelo::shell {

namespace {

// The policy admits scripts and styles from the page's own origin only, not inline ones, hence the
// separate files. The script comes last in the body so that the status element exists when it
// runs.
constexpr std::string_view index_html = R"html(<!doctype html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; frame-src *">
<title>Tavelo</title>
<link rel="stylesheet" href="/app.css">
</head>
<body>
<main>
<h1>Tavelo</h1>
<p id="status">Die Anwendung wird geladen …</p>
</main>
<script src="/app.js"></script>
</body>
</html>
)html";

// Looks for window.__TAVELO__ just once, so it must be set before this script runs.
constexpr std::string_view app_js = R"js(
'use strict';
const status = document.getElementById('status');
status.textContent = window.__TAVELO__ ? 'Bereit.' : 'Keine Verbindung zur Anwendung.';
document.documentElement.dataset.taveloBridge = window.__TAVELO__ ? 'ready' : 'missing';
)js";

constexpr std::string_view app_css = R"css(
html, body { margin: 0; height: 100%; overflow: hidden; font-family: sans-serif; background: #0f3d3e; color: #f4f1ea; }
main { display: flex; flex-direction: column; align-items: center; justify-content: center; height: 100%; }
h1 { font-size: 3rem; margin: 0 0 1rem; }
)css";

class PlaceholderAssets final : public AssetSource {
 public:
  std::optional<Asset> lookup(std::string_view path) const override {
    if (path == "/") path = "/index.html";
    auto it = assets_.find(path);
    if (it == assets_.end()) return std::nullopt;
    return it->second;
  }

 private:
  // The transparent comparator lets lookup search by string_view without building a string.
  std::map<std::string, Asset, std::less<>> assets_{
      {"/index.html", Asset{"text/html; charset=utf-8", std::string(index_html), {}}},
      {"/app.js", Asset{"text/javascript; charset=utf-8", std::string(app_js), {}}},
      {"/app.css", Asset{"text/css; charset=utf-8", std::string(app_css), {}}},
  };
};

}  // namespace

std::unique_ptr<AssetSource> make_placeholder_assets() {
  return std::make_unique<PlaceholderAssets>();
}

}  // namespace tavelo::shell
