// Turns the built front end (web/dist) into a C++ source holding the asset table: one raw
// brotli stream per file, its path and MIME type, and the SHA-256 hashes of the page scripts.
// Usage: node scripts/embed_assets.mjs <dist directory> <output .cpp>
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, extname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: embed_assets.mjs <dist directory> <output .cpp>");
  process.exit(2);
}

const MIME_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".webp": "image/webp",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".txt": "text/plain",
  ".wasm": "application/wasm",
};
const TEXT_TYPES = new Set([".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt"]);
const SCRIPT_TYPES = new Set([".js", ".mjs"]);

function listFiles(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...listFiles(path));
    else if (entry.isFile()) found.push(path);
  }
  return found;
}

// A C++ string literal that survives any byte: escape everything outside safe ASCII.
function cppString(text) {
  return JSON.stringify(text).replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
}

function byteArray(bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) {
    lines.push(Array.from(bytes.subarray(i, i + 24), (b) => `0x${b.toString(16).padStart(2, "0")}`).join(","));
  }
  return lines.join(",\n");
}

const files = listFiles(distDir)
  .map((file) => ({ file, path: "/" + relative(distDir, file).split(sep).join("/") }))
  .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
if (!files.some((f) => f.path === "/index.html")) {
  console.error(`embed_assets: ${distDir} has no index.html; build the front end first`);
  process.exit(1);
}

const arrays = [];
const entries = [];
const scriptHashes = [];
files.forEach(({ file, path }, index) => {
  const raw = readFileSync(file);
  const ext = extname(path).toLowerCase();
  const compressed = brotliCompressSync(raw, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_MODE]: TEXT_TYPES.has(ext) ? constants.BROTLI_MODE_TEXT : constants.BROTLI_MODE_GENERIC,
      [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
    },
  });
  const name = `kAsset${index}`;
  // A zero-length array is not valid C++; an empty stream still has one byte.
  arrays.push(`const std::uint8_t ${name}[] = {\n${byteArray(compressed)}};`);
  const mime = MIME_TYPES[ext] ?? "application/octet-stream";
  entries.push(`    {${cppString(path)}, ${cppString(mime)}, {${name}, sizeof(${name})}, ${raw.length}u},`);
  if (SCRIPT_TYPES.has(ext)) {
    scriptHashes.push(`'sha256-${createHash("sha256").update(raw).digest("base64")}'`);
  }
});

const pages = files.filter((f) => extname(f.path).toLowerCase() === ".html");
const source = `// Generated from the built front end by scripts/embed_assets.mjs; do not edit.
#include <cstdint>

#include "config/asset_table.h"

namespace tavelo::config {
namespace {

${arrays.join("\n\n")}

const AssetEntry kEntries[] = {
${entries.join("\n")}
};

const std::string_view kScriptHashes[] = {
${scriptHashes.map((h) => `    ${cppString(h)},`).join("\n") || '    "",'}
};

// The pages carry no inline scripts, so no page adds hashes of its own.
const PageScriptHashes kPageHashes[] = {
${pages.map((p) => `    {${cppString(p.path)}, {}},`).join("\n")}
};

}  // namespace

const AssetTable& embedded_assets() {
  static const AssetTable table{kEntries,
                                std::span<const std::string_view>(kScriptHashes, ${scriptHashes.length}),
                                kPageHashes};
  return table;
}

}  // namespace tavelo::config
`;

mkdirSync(dirname(outFile), { recursive: true });
writeFileSync(outFile, source);
