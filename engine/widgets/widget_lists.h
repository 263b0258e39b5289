// The widgets that offer a list of strings: c_widget_list (a list box), c_widget_droplist (a
// drop-down box with an optional title in front) and c_widget_combobox (a drop-down box that
// can be edited). Their value is the item strings; the selection lives in Qt only.
#pragma once

#include "widgets/widget.h"

#include <QComboBox>
#include <QListWidget>

#include <vector>

class QLabel;

namespace tl {

class c_widget_list;
class c_widget_droplist;
class c_widget_combobox;

class c_native_list : public QListWidget {
    Q_OBJECT

public:
    c_native_list(c_widget_list* widget, QWidget* parent) : QListWidget(parent), widget(widget) {}
    ~c_native_list() override;
    c_widget_list* widget;
    std::vector<QListWidgetItem*> items;
    void free_items();
};

class c_native_droplist : public QWidget {
    Q_OBJECT

public:
    c_native_droplist(c_widget_droplist* widget, QWidget* parent) : QWidget(parent), widget(widget) {}
    c_widget_droplist* widget;
    QLabel* label = nullptr;
    QComboBox* box = nullptr;
};

class c_native_combobox : public QComboBox {
    Q_OBJECT

public:
    c_native_combobox(c_widget_combobox* widget, QWidget* parent) : QComboBox(parent), widget(widget) {}
    c_widget_combobox* widget;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class c_widget_list : public c_widget {
    Q_OBJECT

public:
    c_native_list* peer = nullptr;
    int32_t last_double_clicked = -1;
    int32_t multiple = 0;

    c_widget_list(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override { return peer; }
    void set_multiple(int32_t flag);
    // WIDGET_CONTROL, SET_LIST_TOP.
    void set_top(int32_t index);

public Q_SLOTS:
    void clicked_slot(const QModelIndex& index);
    void double_clicked_slot(const QModelIndex& index);

private:
    void build_items();
};

class c_widget_droplist : public c_widget {
    Q_OBJECT

public:
    c_native_droplist* peer = nullptr;

    c_widget_droplist(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override { return peer; }
    QComboBox* box() const { return peer ? peer->box : nullptr; }

public Q_SLOTS:
    void clicked_slot(int index);
};

class c_widget_combobox : public c_widget {
    Q_OBJECT

public:
    c_native_combobox* peer = nullptr;
    int32_t editable = 0;

    c_widget_combobox(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override { return peer; }

public Q_SLOTS:
    void clicked_slot(int index);
};

// The items of a drop list or combo box from a value: cleared, then one per element.
void fill_combo_items(QComboBox* box, const c_data& value);

void sf_widget_list_body(c_arg& arg);
void sf_widget_droplist_body(c_arg& arg);
void sf_widget_combobox_body(c_arg& arg);

}  // namespace tl
