#pragma once
// The login dialog: the application server's refusal text above the fields "Usuário" and
// "Senha" (not shown as typed), "Entrar" and "Cancelar". It starts in "Senha" when the user
// name is given, in "Usuário" otherwise; Esc and closing the window cancel. Object names for
// whoever drives it: LoginDialog, lblMotivo, lblServidor, edtUsuario, edtSenha, btnEntrar.

#include <QDialog>

class QLineEdit;
class QPushButton;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString &server, const QString &refusal, const QString &login, QWidget *parent = nullptr);
    ~LoginDialog() override;

    QString login() const;
    // The password typed, in UTF-8; the field is emptied. The caller wipes what it got.
    QByteArray takePassword();

private:
    void refreshEnter();

    QLineEdit *m_login;
    QLineEdit *m_password;
    QPushButton *m_enter;
};
