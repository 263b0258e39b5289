// c_widget_table: a read-only grid over a two-dimensional FLOAT value, read in place by its
// model; and c_widget_tab: a tab widget whose pages are the bases made in it.
#pragma once

#include "widgets/widget.h"

#include <QAbstractTableModel>
#include <QTabWidget>
#include <QTableView>

namespace tl {

class c_widget_table;
class c_widget_tab;

class c_table_model : public QAbstractTableModel {
    Q_OBJECT

public:
    const c_data* data_cell = nullptr;  // the widget's value; no copy is held
    int32_t rows = 0;
    int32_t columns = 0;

    int rowCount(const QModelIndex& = QModelIndex()) const override { return rows; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return columns; }
    QVariant data(const QModelIndex& index, int role) const override;
    // Takes the new shape; the view rereads everything once the model is installed again.
    void reset_shape(const c_data* cell, int32_t new_rows, int32_t new_columns);
};

class c_native_table : public QTableView {
    Q_OBJECT

public:
    c_native_table(c_widget_table* widget, QWidget* parent);
    c_widget_table* widget;
    c_table_model* model;  // owned
    ~c_native_table() override;
};

class c_widget_table : public c_widget {
    Q_OBJECT

public:
    c_native_table* peer = nullptr;
    int32_t editable = 0;

    c_widget_table(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void set_value(c_data& v) override;
    void get_value(c_data&) override {}
    void realize() override;
    void unrealize() override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override { return peer; }

private:
    void give_data();
};

class c_native_tab : public QTabWidget {
    Q_OBJECT

public:
    c_native_tab(c_widget_tab* widget, QWidget* parent) : QTabWidget(parent), widget(widget) {}
    c_widget_tab* widget;
};

class c_widget_tab : public c_widget {
    Q_OBJECT

public:
    c_native_tab* peer = nullptr;
    int32_t location = 0;

    c_widget_tab(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void realize() override;
    void unrealize() override;
    void default_size(int32_t&, int32_t&) override {}
    QWidget* native_widget() const override { return peer; }
    void set_location(int32_t where);
};

// The checks of a table value: a two-dimensional FLOAT array, errors naming position p (0 names
// the cell itself).
void check_table_value(c_data& v, int32_t p);

void sf_widget_table_body(c_arg& arg);
void sf_widget_tab_body(c_arg& arg);

}  // namespace tl
