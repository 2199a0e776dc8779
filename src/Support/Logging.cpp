#include "Support/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "corvalume.app", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcAccessibility, "corvalume.accessibility", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCapture, "corvalume.capture", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcRecognition, "corvalume.recognition", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcImport, "corvalume.import", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcClipboard, "corvalume.clipboard", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPaste, "corvalume.paste", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcExport, "corvalume.export", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSound, "corvalume.sound", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcShortcuts, "corvalume.shortcuts", QtCriticalMsg)
// The settings file's warnings concern what the user set (a file moved aside, a change not saved): on by default.
Q_LOGGING_CATEGORY(lcStore, "corvalume.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcX11, "corvalume.x11", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcViews, "corvalume.views", QtCriticalMsg)
