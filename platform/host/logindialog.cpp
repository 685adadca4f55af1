/*
 * Builds the login form and hands out what was typed. login() trims the user name, and the trimmed
 * text decides whether the enter button is enabled, so a name made of spaces leaves it disabled.
 * takePassword() moves the password out of its field, and the destructor uses it too, which covers
 * a dialog that was cancelled or closed.
 */
#include "host/logindialog.h"

#include "host/secret.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The fields start without a parent; adding their form to the dialog's layout makes the dialog
// their owner.
LoginDialog::LoginDialog(const QString &server, const QString &refusal, const QString &login, QWidget *parent)
    : QDialog(parent), m_login(new QLineEdit(login)), m_password(new QLineEdit)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Entrar no servidor de aplicação"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    // The refusal comes from the server: shown as sent, never as markup.
    auto *why = new QLabel(refusal);
    why->setObjectName(QStringLiteral("lblMotivo"));
    why->setTextFormat(Qt::PlainText);
    why->setWordWrap(true);
    QFont bold = why->font();
    bold.setBold(true);
    why->setFont(bold);
    layout->addWidget(why);
    auto *where = new QLabel(QStringLiteral("Servidor: %1").arg(server));
    where->setObjectName(QStringLiteral("lblServidor"));
    where->setTextFormat(Qt::PlainText);
    layout->addWidget(where);

    auto *fields = new QFormLayout;
    m_login->setObjectName(QStringLiteral("edtUsuario"));
    m_login->setMaxLength(64);
    m_password->setObjectName(QStringLiteral("edtSenha"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(1024);
    fields->addRow(QStringLiteral("&Usuário:"), m_login);
    fields->addRow(QStringLiteral("&Senha:"), m_password);
    layout->addLayout(fields);

    auto *buttons = new QDialogButtonBox;
    m_enter = buttons->addButton(QStringLiteral("&Entrar"), QDialogButtonBox::AcceptRole);
    m_enter->setObjectName(QStringLiteral("btnEntrar"));
    m_enter->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // An auto-default button becomes the default while it has the focus, which would take that
    // place from "Entrar".
    cancel->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_login, &QLineEdit::textChanged, this, &LoginDialog::refreshEnter);
    // The text passed to the field's constructor came before the connection above, so the button's
    // first state has to be set by hand.
    refreshEnter();

    (login.isEmpty() ? m_login : m_password)->setFocus(Qt::OtherFocusReason);
    setMinimumWidth(360);
}

// The field can still be read here, because Qt deletes child widgets after this body has run.
LoginDialog::~LoginDialog()
{
    // Whatever was typed and not taken goes with the dialog.
    QByteArray left = takePassword();
    wipeSecret(left);
}

QString LoginDialog::login() const { return m_login->text().trimmed(); }

// A second call returns an empty array, since the first one emptied the field.
QByteArray LoginDialog::takePassword()
{
    QString typed = m_password->text();
    // Set anew rather than cleared: that also drops the field's undo history; and once the
    // field holds other text, the copy taken here is the last one and can be wiped.
    m_password->setText(QString());
    QByteArray password = typed.toUtf8();
    wipeSecret(typed);
    return password;
}

void LoginDialog::refreshEnter() { m_enter->setEnabled(!login().isEmpty()); }
