#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "NodeAddress.h"
#include "Shot.h"
#include "l10n/AppLanguage.h"

namespace corvane::shots {

// Points the XDG folders of this process at fresh ones, so the app starts as on a new machine.
void useFreshFolders(const QTemporaryDir& scratch, const QString& shotName);

// Launches the app as `shot` asks, in `language`, against a backend of its own, runs the shot's
// steps and returns its picture; throws StepFailed naming what did not come.
QImage takeShot(const Shot& shot, AppLanguage language, const NodeAddress& nodes);

// Ends the provider the app started for this shot (it outlives the app, like the extension).
void endStartedProvider();

}  // namespace corvane::shots
