#pragma once
// Where rcd-host looks for module packages when neither --modules nor the user's settings say.
//
// Installed, the packages live under the library folder (lib/.../rcd52300/modules), found
// relative to the program so that a tree installed under any prefix, or unpacked anywhere,
// finds its own packages. In the build tree they sit in build/modules beside build/bin.

#include <QString>

namespace InstallLayout {

// The modules folder for a program that runs from applicationDir.
QString defaultModulesDir(const QString &applicationDir);

} // namespace InstallLayout
