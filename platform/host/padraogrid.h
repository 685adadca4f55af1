#pragma once
// The MDI child grid screen every maintenance screen derives from.
//
// Layout, top to bottom: the screen's own menu bar with the operations menu mnuOperacao;
// the tool bar panMenu with the record commands (Save sbtGravar, Cancel sbtCancelar,
// Insert sbtIncluir, Edit sbtAlterar, Delete sbtExcluir, Copy sbtCopiar — the current row
// to the clipboard as tab-separated text —, Details sbtDetalhes — the current record's
// fields in a box —), then Verify sbtVerificar, Print sbtImprimir (the grid of the active
// page exported to PDF), the browse-only navigator dbnPadrao and, on the right, the screen
// code lblCodTela; below, the page control pgcPadrao with the tab tshPadrao holding the
// grid dbgPadrao. Every tool button is mirrored by an action of mnuOperacao with the same
// enabled state after each refresh; clicking either runs the same handler through
// runGuarded. A derived screen may enable, disable, show or hide any of them and append
// its own items to mnuOperacao or its own buttons to panMenu (panMenuLayout()).
//
// The record commands act on the data set that dtsPadrao carries at the moment of the
// click; a derived screen re-points dtsPadrao at run time. The base runs
// dtsPadraoStateChange(dtsPadrao()) on every state change of dtsPadrao's data set; its own
// handling enables the commands by that data set's state. A derived screen that overrides
// dtsPadraoStateChange calls the base first and its settings then prevail.
//
// Lifecycle: CreateForm (createform.h) constructs the screen, stores the reference, then runs FormCreate
// inside runGuarded (a failure is reported and the creation completes). show() shows it
// as an MDI child of the host's main window (restored when minimised, brought to front).
// Closing runs FormClose; the base answers CloseAction::Hide, so the screen is hidden and
// kept with its data, and show() brings it back. A derived FormClose may change the action
// (None keeps it open, Minimize minimises, Free destroys the screen).
//
// Grids inside the screen ask before a Ctrl+Delete through the prompter.

#include "messages.h"

#include <QWidget>
#include <memory>

class DataSource;
class DBGrid;
class TButtonFlat;
class TCustomPageControl98;
class RecordNavigator;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QVBoxLayout;

enum class CloseAction { None, Hide, Minimize, Free };

class TfrmPadraoGrid : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPadraoGrid(QWidget *parent = nullptr);
    ~TfrmPadraoGrid() override;

    // The record commands.
    TButtonFlat *sbtGravar() const;
    TButtonFlat *sbtCancelar() const;
    TButtonFlat *sbtIncluir() const;
    TButtonFlat *sbtAlterar() const;
    TButtonFlat *sbtExcluir() const;
    TButtonFlat *sbtCopiar() const;
    TButtonFlat *sbtDetalhes() const;
    TButtonFlat *sbtVerificar() const;
    TButtonFlat *sbtImprimir() const;
    // Their menu items in mnuOperacao.
    QAction *mnuGravar() const;
    QAction *mnuCancelar() const;
    QAction *mnuIncluir() const;
    QAction *mnuAlterar() const;
    QAction *mnuExcluir() const;
    QAction *mnuCopiar() const;
    QAction *mnuDetalhes() const;
    QAction *mnuVerificar() const;
    QAction *mnuImprimir() const;

    QMenuBar *menuBar() const;
    QMenu *mnuOperacao() const;
    QWidget *panMenu() const;
    QHBoxLayout *panMenuLayout() const; // add own buttons here (before the stretch: insertWidget)
    RecordNavigator *dbnPadrao() const;
    QLabel *lblCodTela() const;

    DataSource *dtsPadrao() const;
    TCustomPageControl98 *pgcPadrao() const;
    QWidget *tshPadrao() const;
    DBGrid *dbgPadrao() const;
    TMessages *msgPadrao() const;
    TMessages *msgMensagensPadroes() const;

    // Shows the screen as an MDI child of the host's main window and brings it to front.
    void showScreen();

    // Copy: the current row's values, tab-separated, on the clipboard. Details: a notice
    // with "label: value" per visible field. Print: the grid as a PDF at path.
    void copyCurrentRow();
    void showCurrentRecord();
    void printGrid(const QString &pdfPath);

protected:
    // Runs once, right after construction, inside the event boundary.
    virtual void FormCreate();
    // Runs when the screen is asked to close; action starts as Hide.
    virtual void FormClose(CloseAction &action);
    // Runs on every state change of a data source the screen watches.
    virtual void dtsPadraoStateChange(DataSource *sender);
    // Delete: asks, then deletes the current row of dtsPadrao's data set.
    virtual void sbtExcluirClick();
    // Verify: nothing in the base; a screen checks its data here.
    virtual void sbtVerificarClick();
    // Print: asks for a file and writes the grid of the active page to it.
    virtual void sbtImprimirClick();

    // The grid the copy, details and print commands read: the focused grid of the screen,
    // else dbgPadrao.
    virtual DBGrid *activeGrid() const;

    void closeEvent(QCloseEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Runs FormCreate inside the event boundary; CreateForm calls it.
    void runFormCreate();

private:
    void refreshCommands();
    void adoptGrids(QObject *root);
    void watchDataSet();

    struct Ui;
    std::unique_ptr<Ui> ui;
};
