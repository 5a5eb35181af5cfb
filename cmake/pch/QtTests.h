// What the window tests include besides GoogleTest: Qt's widget, image and test headers take
// longer to parse than the rest of such a test, so they are parsed once for all window tests.
#include "Tests.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>
