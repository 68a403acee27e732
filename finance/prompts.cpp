#include "finance/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "core/version.h"

namespace finance {
namespace {
QString title() {
    return QString::fromUtf8(core::APP_NAME);
}
}  // namespace

void DialogPrompts::info(const QString& text) {
    QMessageBox::information(parent_, title(), text);
}

void DialogPrompts::warning(const QString& text) {
    QMessageBox::warning(parent_, title(), text);
}

void DialogPrompts::error(const QString& text) {
    QMessageBox::critical(parent_, title(), text);
}

bool DialogPrompts::ask(const QString& question) {
    return QMessageBox::question(parent_, title(), question) == QMessageBox::Yes;
}

std::optional<QString> DialogPrompts::ask_text(const QString& question, bool masked) {
    bool ok = false;
    QString text = QInputDialog::getText(parent_, title(), question,
                                         masked ? QLineEdit::Password : QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

QString DialogPrompts::open_file(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, caption, QString(), filter);
}

QString DialogPrompts::save_file(const QString& caption, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, caption, suggested, filter);
}

}  // namespace finance
