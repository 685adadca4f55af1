#pragma once
// The modal dialog every routine dialog derives from.
//
// Layout: the group box grbDadosRel, where a derived dialog puts its controls (from its
// .ui file or in code: grbDadosRel() has no layout of its own until the dialog gives it
// one) on the left with the screen code lblCodTela under it, and on the right panMenu with
// the confirm command sbtConfirma and the close command sbtFechar. Confirm runs sbtConfirmaClick() through
// runGuarded; close rejects the dialog. Create with CreateForm (createform.h) so FormCreate
// runs inside the event boundary, then ShowModal(). A dialog opens with the focus on the first
// input of its data area, not on the command panel.

#include "host/messages.h"

#include <QDialog>
#include <memory>

class TButtonFlat;
class QGroupBox;
class QLabel;

class TfrmRotiGeral : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget *parent = nullptr);
    ~TfrmRotiGeral() override;

    QGroupBox *grbDadosRel() const;
    QWidget *panMenu() const;
    TButtonFlat *sbtConfirma() const;
    TButtonFlat *sbtFechar() const;
    QLabel *lblCodTela() const;
    TMessages *msgPadrao() const;

    // Modal, over the host's main window; returns QDialog::Accepted or Rejected.
    int ShowModal();

    // Runs FormCreate inside the event boundary; CreateForm calls it.
    void runFormCreate();

protected:
    // Runs once, right after construction; a derived dialog calls the base first.
    virtual void FormCreate();
    // The confirm command; the base does nothing.
    virtual void sbtConfirmaClick();

    void showEvent(QShowEvent *event) override;

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
};
