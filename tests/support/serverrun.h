#pragma once
// rcd-appserver run to its end, as an operator runs it for --init, backup or restore.
//
//   const ServerRun run = runServer({"--db", url, "--init", "--no-serve"});
//   QCOMPARE(run.exitCode, 0);

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ServerRun {
    int exitCode = -1; // -1: crashed or did not finish
    QString output;    // stdout and stderr together
};

// The tests' environment without the server's own variables (RCD_DB, RCD_THREADS, RCD_TOKEN,
// every RCD_ but the tests' RCD_TEST_), so that only what a test sets reaches the server.
QProcessEnvironment cleanServerEnvironment();

// input, when given, is what the server reads on its standard input (not a terminal).
ServerRun runServer(const QStringList &arguments, const QProcessEnvironment &environment = cleanServerEnvironment(),
                    const QByteArray &input = {});
