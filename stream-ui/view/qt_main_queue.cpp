/*
 * Posts main-queue tasks to the Qt application object as queued calls, which its event loop runs
 * later.
 */
#include "stream-ui/view/qt_main_queue.hpp"

#include <QCoreApplication>
#include <QMetaObject>

namespace zyl::ui {

QtMainQueue::QtMainQueue()
    : executor_([application = QCoreApplication::instance()](platform::MainQueue::Task task) {
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
      }) {}

}  // namespace zyl::ui
