/*
 * Builds the customers and suppliers screen: a contact list, an option to show inactive contacts,
 * and actions to add, edit and open a statement. _fill reads the contacts from core. It runs at
 * start, whenever Show inactive is toggled and after an edit; adding a contact instead redraws the
 * whole screen through App. Before adding, already_there looks across every contact for a clashing
 * name or TIN and asks whether to go on. Viewers get only the statement button and no double-click
 * editing.
 */
#include "finance/screens/contacts_screen.h"

#include <QCheckBox>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/documents.h"
#include "finance/app.h"
#include "finance/screens/statement_window.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The question to ask when a contact of that name (in any case, blanks aside) or that TIN is already in the
// book, hidden ones included; nothing when there is none.
std::optional<QString> already_there(const QString& name, const QString& tin) {
    // Contacts are checked in the order core returns them, the name before the TIN for each, and
    // the first clash found gives the question.
    for (const auto& c : core::contacts(std::nullopt, false)) {
        // The stored name is trimmed and compared without regard to case. For example, a stored "
        // Acme Ltd" matches a typed "ACME LTD", and the question quotes "Acme Ltd".
        if (QString::compare(qs(c.name).trimmed(), name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A contact named \"%1\" is already there. Add \"%2\" all the same?")
                .arg(qs(c.name).trimmed(), name);
        // An empty TIN never counts as a clash. A given TIN must equal the stored one after
        // trimming.
        if (!tin.isEmpty() && qs(c.tin).trimmed() == tin)
            return QStringLiteral("%1 already has the TIN %2. Add \"%3\" all the same?")
                .arg(qs(c.name).trimmed(), tin, name);
    }
    return std::nullopt;
}

}  // namespace

ContactsScreen::ContactsScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("contacts_screen"));
    app._header(QStringLiteral("👥  Customers & Suppliers"));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    // A Viewer adds and changes nothing: those buttons are not there at all. Every role reads statements.
    auto* bar = new ButtonBar(this);
    if (app.user_role != QLatin1String("Viewer")) {
        bar->add("add_contact", QStringLiteral("＋ Add contact"), GREEN, [this] { _dlg_contact(); });
        bar->add("edit_contact", QStringLiteral("✎ Edit…"), TEAL, [this] { _dlg_edit_contact(); });
    }
    bar->add("statement", QStringLiteral("Statement…"), DARK, [this] { _statement(); });
    box->addWidget(bar);
    // The checkbox is created before the first _fill, which reads it.
    _show_inactive = new QCheckBox(QStringLiteral("Show inactive"), this);
    _show_inactive->setObjectName(QStringLiteral("show_inactive"));
    connect(_show_inactive, &QCheckBox::toggled, this, [this] { guarded(this, [this] { _fill(); }); });
    box->addWidget(_show_inactive);

    _contacts_tv = new ListView(this,
                                {{QStringLiteral("Name"), 260},
                                 {QStringLiteral("Type"), 120},
                                 {QStringLiteral("Phone"), 150},
                                 {QStringLiteral("TIN"), 150}},
                                18);
    _contacts_tv->setObjectName(QStringLiteral("contacts"));
    // The first fill runs with the box unchecked.
    _fill();
    box->addWidget(new ListTools(this, _contacts_tv, QStringLiteral("Contacts")));
    box->addWidget(_contacts_tv, 1);
    // Double-click editing is connected only for roles that may edit.
    if (app.user_role != QLatin1String("Viewer"))
        connect(_contacts_tv, &QTreeWidget::itemDoubleClicked, this,
                [this] { guarded(this, [this] { _dlg_edit_contact(); }); });

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

FormDialog* ContactsScreen::_dlg_contact() {
    App& app = app_;
    return app._form(
        QStringLiteral("Add customer / supplier"),
        {Field::text(QStringLiteral("name"), QStringLiteral("Name")),
         Field::combo(QStringLiteral("kind"), QStringLiteral("Type"),
                      {QStringLiteral("Customer"), QStringLiteral("Supplier"), QStringLiteral("Both")}),
         Field::text(QStringLiteral("phone"), QStringLiteral("Phone")),
         Field::text(QStringLiteral("email"), QStringLiteral("Email")),
         Field::text(QStringLiteral("tin"), QStringLiteral("TIN")),
         Field::text(QStringLiteral("address"), QStringLiteral("Address"))},
        [&app](const FormValues& v) -> std::optional<QString> {
            if (v.text(QStringLiteral("name")).isEmpty()) return QStringLiteral("Enter a name.");
            // When a clash is found and the user answers no, the form gets a refusal message and
            // nothing is added. Answering yes adds the contact anyway.
            if (auto question = already_there(v.text(QStringLiteral("name")), v.text(QStringLiteral("tin")));
                question && !app.prompts().ask(*question))
                return QStringLiteral("Not added: that contact is already there.");
            core::add_contact(v.str(QStringLiteral("name")), v.str(QStringLiteral("kind")),
                              v.str(QStringLiteral("phone")), v.str(QStringLiteral("email")),
                              v.str(QStringLiteral("tin")), v.str(QStringLiteral("address")));
            // Redraws the whole contacts screen through App after the contact is added.
            app.show_contacts();
            return std::nullopt;
        });
}

void ContactsScreen::_fill() {
    // The null check lets _fill run even before the checkbox exists. A checked box means every
    // contact, so core gets the negation as its second argument.
    const bool all = _show_inactive && _show_inactive->isChecked();
    _contacts_tv->clear();
    for (const auto& c : core::contacts(std::nullopt, !all)) {
        // Retired contacts are marked where they show with the others.
        QString name = c.active ? qs(c.name) : qs(c.name) + QStringLiteral(" (inactive)");
        _contacts_tv->add_row({name, qs(c.kind), qs(c.phone), qs(c.tin)}, QVariant::fromValue<qlonglong>(c.id));
    }
}

FormDialog* ContactsScreen::_dlg_edit_contact() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    auto* row = _contacts_tv->currentItem();
    if (!row || !row->isSelected()) {
        app.prompts().info(QStringLiteral("Select a contact first."));
        return nullptr;
    }
    const std::int64_t id = ListView::id_of(row).toLongLong();
    // Every contact is read again and searched by id. Nothing opens if the selected one has gone.
    const auto all = core::contacts(std::nullopt, false);
    auto it = std::find_if(all.begin(), all.end(), [id](const core::Contact& c) { return c.id == id; });
    if (it == all.end()) return nullptr;
    const core::Contact& c = *it;
    // A guarded pointer: if the screen is deleted while the form is open, the save still happens
    // but the refill is skipped.
    QPointer<ContactsScreen> self(this);
    return app._form(
        QStringLiteral("Edit customer / supplier"),
        {Field::text(QStringLiteral("name"), QStringLiteral("Name"), qs(c.name)),
         Field::combo(QStringLiteral("kind"), QStringLiteral("Type"),
                      {QStringLiteral("Customer"), QStringLiteral("Supplier"), QStringLiteral("Both")}, qs(c.kind)),
         Field::text(QStringLiteral("phone"), QStringLiteral("Phone"), qs(c.phone)),
         Field::text(QStringLiteral("email"), QStringLiteral("Email"), qs(c.email)),
         Field::text(QStringLiteral("tin"), QStringLiteral("TIN"), qs(c.tin)),
         Field::text(QStringLiteral("address"), QStringLiteral("Address"), qs(c.address)),
         Field::check(QStringLiteral("active"), QStringLiteral("Active"), c.active != 0)},
        [&app, self, id](const FormValues& v) -> std::optional<QString> {
            // Built by position, so the values must follow core::Contact's member order. The
            // active check becomes 1 or 0.
            core::Contact changed{id,
                                  v.str(QStringLiteral("name")),
                                  v.str(QStringLiteral("kind")),
                                  v.str(QStringLiteral("phone")),
                                  v.str(QStringLiteral("email")),
                                  v.str(QStringLiteral("tin")),
                                  v.str(QStringLiteral("address")),
                                  v.on(QStringLiteral("active")) ? 1 : 0};
            core::update_contact(changed, app.signed_in());
            if (self) self->_fill();
            return std::nullopt;
        });
}

StatementWindow* ContactsScreen::_statement() {
    // Statements are open to every role. Each call opens a new StatementWindow for the selected
    // contact rather than raising one that is already open.
    auto* row = _contacts_tv->currentItem();
    if (!row || !row->isSelected()) {
        app_.prompts().info(QStringLiteral("Select a contact first."));
        return nullptr;
    }
    auto* w = new StatementWindow(app_, ListView::id_of(row).toLongLong());
    w->show();
    return w;
}

}  // namespace finance
