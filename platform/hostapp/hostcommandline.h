#pragma once
// rcd-host's command line. It is read before any window exists, so that --help, --version
// and a refused value are answered on a machine without a display: each prints and ends the
// program (0 for help and version, 1 for a refused option or value).
//
// --server is checked as the settings would use it (HostSettings::serverUrlProblem), and so
// is a server address stored in the settings when the command line gives none: an address
// the host cannot call is refused at start, never replaced by another one.

#include <QString>
#include <QStringList>

class HostSettings;

class HostCommandLine {
public:
    // Reads arguments (the program's name first); exits as above. Needs a QCoreApplication.
    explicit HostCommandLine(const QStringList &arguments);

    // Puts the values given into settings; the modules folder defaults to ../modules beside
    // the program.
    void apply(HostSettings &settings) const;
    // The module to open at start: --open, else the stored "open" setting; "" for none.
    QString moduleToOpen() const { return m_open; }

private:
    QString m_server, m_db, m_tokenFile, m_caFile, m_modules, m_open;
};
