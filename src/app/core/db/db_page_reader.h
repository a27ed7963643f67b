#pragma once

#include "core/db/sql_connection.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

// Reads table rows straight from the b-tree leaf pages of a SQLite file, the way SQLite's own recovery does, for a
// file whose damage stops SQL from reaching them: a destroyed root or interior page loses only the rows it held.
// Plain code over the file's bytes; every length and offset is checked against the page, so random bytes never
// read outside it.
namespace DbPageReader {

// A table to recover: its name, its columns in stored order (the record's fields), and the fewest fields a record
// of it has (older schemas had fewer columns).
struct TableShape {
    QString name;
    QStringList columns;
    int minimumFields = 1;
};

// One row as found on a leaf page.
struct LeafRow {
    std::int64_t rowid = 0;
    std::vector<SqlValue> fields;
};

// The rows of each table in `tables`, by table name, in rowid order. Pages reached from the table's root (as the
// file's schema names it) are read as its own; leaf pages no tree reaches and no freelist holds (their parent was
// destroyed) go to the table whose record shape they fit. Pages on the freelist are never read: they hold deleted
// rows.
std::map<QString, std::vector<LeafRow>> readLeafRows(QByteArrayView file, const std::vector<TableShape>& tables);

} // namespace DbPageReader
