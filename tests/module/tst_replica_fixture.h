#pragma once
// What the replication tests share: the main screen on the standard seed of
// mainscreenfixture.h, the replication dialog created the way its tool button creates it,
// and readers for what the dialog shows.
//
// Seed facts the tests lean on: supplier 1 (Alfa, CNPJ) has 01 -> 0588, 02 -> 8109,
// 03 -> 5960 and is the first row of the main screen's participant list; supplier 2 (Beta,
// CPF) and 3 (Gama) have no relationships; customer 10 has 01 -> 1708; branch 0001 has
// 04 -> 5987.

#include "contracts/hostframework.h"
#include "mainscreenfixture.h"
#include "screens/Cli_rcd52300/cli_rcd52300.h"
#include "screens/Cli_rcd52302/cli_rcd52302.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace ReplicaTest {

inline QString error(const QString &text)
{
    return QStringLiteral("error: ") + text;
}

inline const QString NoType = error(QStringLiteral("Necessário informar tipo de participante."));
inline const QString NothingFound = error(QStringLiteral("Não existem dados para pesquisa."));

// Moves the main screen's participant list onto a participant, as a click on its row does.
inline bool standOn(const QString &tipo, const QString &codigo)
{
    return Rcd52300::frmRelacCodRece->cdsRelacPorPartic->locate(QStringLiteral("IDTIPO;CODPART"), {tipo, codigo});
}

inline QString mainListPosition()
{
    const ClientDataSet &list = *Rcd52300::frmRelacCodRece->cdsRelacPorPartic;
    return list.fieldByName(QStringLiteral("IDTIPO")).asString() + u':'
           + list.fieldByName(QStringLiteral("CODPART")).asString();
}

// Creates the dialog as sbtReplicacaoClick does (its creation presets the origin), then
// shows it and makes it the active window, so that focus moves and key presses happen.
inline Rcd52300::TfrmReplicaRelacCodRece *openDialog()
{
    CreateForm(Rcd52300::frmReplicaRelacCodRece, nullptr);
    Rcd52300::TfrmReplicaRelacCodRece *dialog = Rcd52300::frmReplicaRelacCodRece;
    dialog->show();
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitForWindowActive(dialog))
        qWarning("the dialog did not become active; focus moves will not happen");
    return dialog;
}

inline void closeDialog()
{
    delete Rcd52300::frmReplicaRelacCodRece;
}

// Lets queued work (the code edit's leave check) run.
inline void settle()
{
    QCoreApplication::processEvents();
}

// The user picks an item of a drop-down list.
inline void pick(DropDownCombo &combo, const QString &text)
{
    const int index = combo.findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo.setCurrentIndex(index);
    Q_EMIT combo.activated(index);
}

// The origin's relationships as "TAX:REVENUE:NAME", in the dialog's order; "(closed)" when
// the data set is closed.
inline QStringList relacoes(const Rcd52300::TfrmReplicaRelacCodRece &dialog)
{
    ClientDataSet &rows = *dialog.cdsRelacPartImp;
    if (!rows.active())
        return {QStringLiteral("(closed)")};
    QStringList out;
    for (rows.first(); !rows.eof(); rows.next())
        out << rows.fieldByName(QStringLiteral("CDIMPOSTO")).asString() + u':'
                   + rows.fieldByName(QStringLiteral("CDRECEITA")).asString() + u':'
                   + rows.fieldByName(QStringLiteral("NMIMPOSTO")).asString();
    return out;
}

// What the origin group shows: type, code, registration box, name box.
inline QStringList origem(const Rcd52300::TfrmReplicaRelacCodRece &dialog)
{
    return {dialog.cbbTipoParticOrigem->currentText(), dialog.medCodParticOrigem->text(),
            dialog.edtInscParticOrigem->text(), dialog.edtNmParticOrigem->text()};
}

} // namespace ReplicaTest
