#include "product_icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <array>
#include <system_error>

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

bool write_if_changed(const std::filesystem::path& path, const QByteArray& bytes) {
  const QString name = QString::fromStdString(path.string());
  {
    QFile current(name);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return false;
  QSaveFile out(name);  // written beside and renamed over: a reader never sees half an icon
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(bytes);
  return out.commit();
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
