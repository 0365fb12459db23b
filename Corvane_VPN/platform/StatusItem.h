#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

class QMenu;

namespace corvane {

// The application's item in the desktop's status area (the system tray). The item shows what it
// is given and reports clicks; drawing the icon and building the menu is the caller's work, so
// both can be checked without a real tray.
class StatusItem : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~StatusItem() override = default;

  // Whether the desktop has a status area to show the item in. Without one the item is never
  // visible and the caller must offer another way into the application.
  virtual bool isAvailable() const = 0;

  // Replaces the item's picture. `image` carries its device pixel ratio.
  virtual void setImage(const QImage& image) = 0;
  virtual void setToolTip(const QString& text) = 0;
  // The menu of the item. Not owned; it must outlive the item. A secondary click does not show it
  // by itself (see menuRequested); desktops that show an item's menu on their own get it too.
  virtual void setMenu(QMenu* menu) = 0;
  // Shows the menu at the item (next to the pointer when the desktop does not say where the item
  // is).
  virtual void showMenu() = 0;

  // Puts the item in the status area (when there is one) / takes it out. The destructor takes
  // it out as well.
  virtual void show() = 0;
  virtual void remove() = 0;

  // Where the item is on screen; an empty rectangle when the desktop does not say.
  virtual QRect geometry() const = 0;

 signals:
  // A primary (left) click on the item.
  void primaryClicked();
  // A secondary (right) click. The menu is not shown yet: the receiver closes what must close
  // first, then calls showMenu().
  void menuRequested();
};

}  // namespace corvane
