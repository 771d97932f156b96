#include "product_icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <string_view>
#include <system_error>

#include "user_file.h"

namespace tavelo::shell {

namespace {

// The hicolor sizes a desktop looks up for applications.
constexpr std::array kSizes{16, 22, 24, 32, 48, 64, 128, 256};

QByteArray png_of(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Far above the largest mark's PNG; a larger file in its place is replaced unread.
constexpr std::size_t kMaxIconBytes = 1024 * 1024;

bool write_if_changed(const std::filesystem::path& path, const QByteArray& bytes) {
  const std::string_view wanted(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::error_code ec;
  // A link in the icon's place is replaced unread: the file it leads to is the user's.
  if (!std::filesystem::is_symlink(path, ec)) {
    const auto current = platform::read_user_file(path, kMaxIconBytes);
    if (current.state == platform::UserFile::State::read && current.text == wanted) return true;
    // A FIFO, a directory or a file that cannot be read is not ours to replace.
    if (current.state == platform::UserFile::State::unusable) return false;
  }
  return platform::replace_user_file(path, wanted).ok();
}

}  // namespace

QImage product_mark(int size) {
  // The front end's mark: a 42-unit tile with 12-unit corners in the accent colour, and a T
  // of 4-unit strokes with round ends in the canvas colour.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 42.0, size / 42.0);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, 42, 42), 12, 12);
  painter.fillPath(tile, QColor(0xbd, 0x33, 0x29));
  QPen letter(QColor(0xff, 0xff, 0xff), 4, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(letter);
  painter.drawLine(QPointF(12, 14), QPointF(30, 14));
  painter.drawLine(QPointF(21, 14), QPointF(21, 30));
  return image;
}

QIcon product_icon() {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(QPixmap::fromImage(product_mark(size)));
  return icon;
}

std::optional<std::filesystem::path> install_product_icon(const std::filesystem::path& data_home,
                                                          const std::string& icon_name) {
  std::filesystem::path largest;
  for (int size : kSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    largest = data_home / "icons" / "hicolor" / folder / "apps" / (icon_name + ".png");
    if (!write_if_changed(largest, png_of(product_mark(size)))) return std::nullopt;
  }
  return largest;
}

}  // namespace tavelo::shell
