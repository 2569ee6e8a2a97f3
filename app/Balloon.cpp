/*
 * Builds a tooltip-coloured popup window and shows it with a rounded outline and an arrow whose
 * tip sits on a given screen point. TBalloonControl::ShowBalloon creates a TBalloon. The popup's
 * ShowAtControl turns an edge-or-centre choice on a control into that point and a placement.
 * ShowAtPoint then sizes the icon, title and text labels, sizes and moves the window from them,
 * and masks it to the region ShapeFor returns. Once shown, an application-wide event filter closes
 * the popup on Esc or an outside click and moves it with its owner's window, and the timer closes
 * it after the given seconds.
 */
#include "Balloon.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

// The icons live in this library's resources; a static library must register them itself.
static void RegisterBalloonResources() {
  // A function-local static is initialised once, so the resources are registered only by the first
  // popup built, even if two threads race to build the first one.
  static const bool done = [] {
    Q_INIT_RESOURCE(Balloon);
    return true;
  }();
  (void)done;
}

namespace {

// RoundRect uses half of it, 3.5 pixels, as both corner radii.
constexpr int kCorner = 7;  // corner ellipse of the rounded rectangle, width and height

bool IsAbove(TBalloonPosition p) { return p == blnArrowTopLeft || p == blnArrowTopRight; }

QRegion Polygon(std::initializer_list<QPoint> points) { return QRegion(QPolygon(QList<QPoint>(points)), Qt::WindingFill); }

QRegion RoundRect(int left, int top, int right, int bottom) {
  QPainterPath path;
  // The right and bottom edges are exclusive, so RoundRect(0, 0, w, h - 18) covers rows 0 to h -
  // 19.
  path.addRoundedRect(QRectF(left, top, right - left, bottom - top), kCorner / 2.0, kCorner / 2.0);
  // toFillPolygon flattens the curved corners into line segments, and toPolygon rounds them to the
  // integer points that QRegion needs.
  return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QPixmap IconPixmap(TBalloonType type) {
  const char* name = type == blnError ? ":/ERROR" : type == blnWarning ? ":/WARNING" : ":/INFO";
  QPixmap pixmap(name);
  // A resource that fails to load gives a null pixmap, which is returned without a mask.
  if (pixmap.isNull()) return pixmap;
  // The pictures have no alpha channel: the colour of the bottom-left pixel is transparent.
  QImage image = pixmap.toImage();
  QColor clear = image.pixelColor(0, image.height() - 1);
  // MaskInColor makes every pixel of that colour transparent, including any inside the picture.
  pixmap.setMask(pixmap.createMaskFromColor(clear, Qt::MaskInColor));
  return pixmap;
}

}  // namespace

// The window flags keep the popup above other windows and stop it taking keyboard focus from the
// owner. The labels and the timer are children, so they are freed with the popup.
TBalloon::TBalloon(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      icon_(new QLabel(this)),
      timer_(new QTimer(this)) {
  RegisterBalloonResources();
  // Closing deletes the popup, so no pointer to it may be used after CloseBalloon.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setPalette(QToolTip::palette());
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  setAutoFillBackground(true);
  setFont(QFont("Tahoma", 8));

  QFont bold = font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setTextFormat(Qt::PlainText);
  text_->setTextFormat(Qt::PlainText);
  for (QLabel* label : {title_, text_, icon_}) {
    label->setForegroundRole(QPalette::ToolTipText);
    // Clicks on the parts reach the popup, which closes on any click.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  title_->move(34, 12);
  text_->move(10, 0);
  icon_->setGeometry(10, 10, 16, 16);

  connect(timer_, &QTimer::timeout, this, &TBalloon::CloseBalloon);
  // If the owner's window is destroyed, the QPointer becomes null, and the Move and Esc checks
  // stop matching it.
  if (owner) ownerWindow_ = owner->window();
  // A filter on the application sees every object's events, so eventFilter checks visibility
  // first.
  qApp->installEventFilter(this);
}

bool TBalloon::eventFilter(QObject* watched, QEvent* event) {
  const bool visible = isVisible();
  // The popup follows its owner's window by the same offset: a move from (100,100) to (130,90)
  // shifts the popup by (30,-10).
  if (visible && event->type() == QEvent::Move && watched == ownerWindow_) {
    const auto* moved = static_cast<QMoveEvent*>(event);
    move(pos() + moved->pos() - moved->oldPos());
    return QWidget::eventFilter(watched, event);
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!visible || !widget) return QWidget::eventFilter(watched, event);
  // The Esc press is consumed, so the focused widget never receives it.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      (widget->window() == ownerWindow_ || widget == this)) {
    CloseBalloon();
    return true;  // Esc in the window closes the popup, nothing else
  }
  // A press on any other widget closes the popup but is not consumed.
  if (event->type() == QEvent::MouseButtonPress && widget != this && !isAncestorOf(widget))
    CloseBalloon();  // the click goes on to what it was meant for
  return QWidget::eventFilter(watched, event);
}

TBalloonPosition TBalloon::PlacementFor(TBalloonHoriz horizontal, TBalloonVert vertical) {
  // Rows are horizontal choices and columns are vertical ones, so blnMiddle with blnCenter gives
  // kTable[1][1], blnArrowBottomRight.
  static constexpr TBalloonPosition kTable[3][3] = {
      {blnArrowTopLeft, blnArrowBottomLeft, blnArrowBottomLeft},     // blnLeft
      {blnArrowTopLeft, blnArrowBottomRight, blnArrowBottomRight},   // blnMiddle
      {blnArrowTopRight, blnArrowTopRight, blnArrowBottomRight},     // blnRight
  };
  // Clamping keeps stored values outside the enum inside the table: a horizontal value of 5 reads
  // row 2.
  int h = std::clamp(static_cast<int>(horizontal), 0, 2);
  int v = std::clamp(static_cast<int>(vertical), 0, 2);
  return kTable[h][v];
}

QPoint TBalloon::TopLeftFor(TBalloonPosition placement, int x, int y, int width, int height) {
  switch (placement) {
    // The tip is at (width-20, height) in ShapeFor's shape. For x=500, y=300, width=200 and
    // height=100, the corner is (320,200), which puts the tip on (500,300).
    case blnArrowTopLeft: return {x - width + kArrow, y - height};
    case blnArrowTopRight: return {x - kArrow, y - height};
    // The subtraction of 2 matches the tip's y of 2 in ShapeFor's arrows that point up.
    case blnArrowBottomLeft: return {x - width + kArrow, y - 2};
    case blnArrowBottomRight: return {x - kArrow, y - 2};
  }
  return {x, y};
}

QRegion TBalloon::ShapeFor(TBalloonPosition placement, int w, int h) {
  switch (placement) {
    case blnArrowTopLeft:
      // The triangle starts 2 rows inside the rectangle, at h - 20 against h - 18, so the two
      // parts join without a gap.
      return RoundRect(0, 0, w, h - 18) | Polygon({{w - 40, h - 20}, {w - 20, h}, {w - 20, h - 20}});
    case blnArrowTopRight:
      return RoundRect(0, 0, w, h - 18) | Polygon({{20, h - 20}, {20, h}, {40, h - 20}});
    case blnArrowBottomLeft:
      return RoundRect(0, 22, w, h) | Polygon({{w - 20, 2}, {w - 20, 22}, {w - 40, 22}});
    case blnArrowBottomRight:
      return RoundRect(0, 22, w, h) | Polygon({{20, 2}, {20, 22}, {40, 22}});
  }
  return QRegion(0, 0, w, h);
}

// Keeps only the pixels whose four neighbours are all in the shape, then subtracts them. For a
// 10×10 square, the inner part is 8×8 and the border is the 36-pixel ring.
QRegion TBalloon::BorderOf(const QRegion& shape) {
  QRegion inner = shape & shape.translated(1, 0) & shape.translated(-1, 0) & shape.translated(0, 1) &
                  shape.translated(0, -1);
  return shape - inner;
}

void TBalloon::ShowAtControl(QWidget* control, TBalloonHoriz horizontal, TBalloonVert vertical, const QString& title,
                             const QString& text, TBalloonType type, int duration) {
  // With no control, nothing is laid out or shown.
  if (!control) return;
  const QPoint origin = control->mapToGlobal(QPoint(0, 0));
  const int left = origin.x(), top = origin.y();
  const int right = left + control->width(), bottom = top + control->height();
  // Halves round to even, like the anchor arithmetic this layout was drawn with.
  const int y = vertical == blnTop      ? top
                : vertical == blnCenter ? top + static_cast<int>(std::nearbyint((bottom - top) / 2.0))
                                        : bottom;
  // Under the default rounding mode, a width of 25 gives 12.5, which becomes 12, and a width of 27
  // gives 13.5, which becomes 14.
  const int x = horizontal == blnLeft     ? left
                : horizontal == blnMiddle ? left + static_cast<int>(std::nearbyint((right - left) / 2.0))
                                          : right;
  ShowAtPoint(x, y, title, text, type, duration, PlacementFor(horizontal, vertical));
}

void TBalloon::ShowAtPoint(int x, int y, const QString& title, const QString& text, TBalloonType type, int duration,
                           TBalloonPosition placement) {
  placement_ = placement;
  const bool above = IsAbove(placement);
  const int drop = above ? 0 : kArrow;  // below the point the arrow takes the top 20 pixels

  title_->setText(title);
  // adjustSize must run before the window size is worked out, because that size is read from the
  // labels' sizes.
  title_->adjustSize();
  title_->move(34, 12 + drop);
  text_->setText(text);
  text_->adjustSize();
  text_->move(10, title_->y() + title_->height() + 8);
  icon_->move(10, 10 + drop);
  icon_->setPixmap(IconPixmap(type));

  // Example, placed above: title height 14 and text height 30 put the text at y 34, so height =
  // 34+30+10+20 = 94. Title 34+100 and text 10+150 give width 160+10 = 170.
  const int height = text_->y() + text_->height() + 10 + (above ? kArrow : 0);
  const int width = std::max(title_->x() + title_->width(), text_->x() + text_->width()) + 10;
  // The size is fixed before move and setMask because TopLeftFor and ShapeFor read it.
  setFixedSize(width, height);
  move(TopLeftFor(placement, x, y, width, height));
  shape_ = ShapeFor(placement, width, height);
  setMask(shape_);
  update();

  show();

  // Stopping first makes a second showing restart the countdown. The duration is in seconds, and a
  // negative duration also never starts the timer.
  timer_->stop();
  timer_->setInterval(duration * 1000);
  if (duration > 0) timer_->start();  // a duration of 0 never fires
}

void TBalloon::KeepOnTop() { raise(); }

void TBalloon::CloseBalloon() {
  timer_->stop();
  close();  // deletes on close, after the events already queued
}

void TBalloon::PaintBorder() {
  QPainter painter(this);
  // The background has already been filled with the tooltip colour, and the black edge is drawn
  // over it one rectangle of the region at a time.
  for (const QRect& r : BorderOf(shape_)) painter.fillRect(r, Qt::black);
}

void TBalloon::paintEvent(QPaintEvent*) { PaintBorder(); }

void TBalloon::mousePressEvent(QMouseEvent*) { CloseBalloon(); }

void TBalloon::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  KeepOnTop();
}

void TBalloon::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The popup is raised again whenever activation changes, so other topmost windows do not cover
  // it.
  if (event->type() == QEvent::ActivationChange) KeepOnTop();
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    // A popup is never minimised: show it again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
}

// The owner becomes this object's parent, and ShowBalloon later passes it to each popup as its
// owner.
TBalloonControl::TBalloonControl(QWidget* owner) : QObject(owner) {}

QString TBalloonControl::BodyText() const {
  QString body = Text.join('\n');
  // Characters up to and including the space are trimmed at both ends only, so "\n  Hi\n" gives
  // "Hi", and an empty Text gives an empty string.
  qsizetype begin = 0, end = body.size();
  while (begin < end && body[begin] <= QChar(' ')) ++begin;
  while (end > begin && body[end - 1] <= QChar(' ')) --end;
  return body.mid(begin, end - begin);
}

TBalloon* TBalloonControl::ShowBalloon() {
  if (!Control) return nullptr;
  // Each call makes a new popup and leaves any earlier one open.
  auto* balloon = new TBalloon(qobject_cast<QWidget*>(parent()));
  balloon->ShowAtControl(Control, Horizontal, Vertical, Title, BodyText(), BalloonType, Duration);
  return balloon;
}
