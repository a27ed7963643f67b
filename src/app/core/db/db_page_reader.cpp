/*
 * Recovers table rows from the raw pages of a SQLite file without running SQL. readLeafRows wraps
 * the bytes in a PageFile, marks the freelist, walks the schema tree from page 1 and then the
 * roots it names, and finally gives unreached leaf pages to a table by the form of their rows. The
 * passes share one owner array indexed by page number: the first to claim a page keeps it, so
 * their order decides which rows come back. Below them readPage parses cells, PayloadReader joins
 * spilled payloads and decodeRecord turns bytes into values.
 */
#include "core/db/db_page_reader.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace DbPageReader {

namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

// sizeof counts the terminating zero, so the comparison with the file covers all 16 header bytes.
constexpr char magic[] = "SQLite format 3";
constexpr std::uint8_t tableInterior = 0x05;
constexpr std::uint8_t tableLeaf = 0x0d;
constexpr std::uint8_t indexInterior = 0x02;
constexpr std::uint8_t indexLeaf = 0x0a;
// A record has at most this many fields here (our tables have 16 columns at most; SQLite allows 32767).
constexpr uint64_t maxFields = 2000;

// The file as pages, with what its header says about them (or SQLite's defaults when the header is gone).
class PageFile {
public:
    explicit PageFile(QByteArrayView bytes) : bytes_(bytes) {
        if (bytes.size() >= 100 && std::memcmp(bytes.data(), magic, sizeof magic) == 0) {
            // The field has 16 bits, so the largest page size, 65536, is stored as 1.
            const uint32_t size = u16(16) == 1 ? 65536 : u16(16);
            const std::uint8_t reserved = static_cast<std::uint8_t>(bytes[20]);
            // A damaged header must not set an impossible geometry: 512 with 40 reserved bytes
            // leaves 472, below 480, so the 4096 defaults stay. The lower bound also keeps the
            // subtractions in localSize from wrapping below zero.
            if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0 && size - reserved >= 480) {
                pageSize_ = size;
                usable_ = size - reserved;
            }
            freelistTrunk_ = u32(32);
            freelistCount_ = u32(36);
            const uint32_t encoding = u32(56);
            if (encoding == 2 || encoding == 3)
                encoding_ = encoding;
        }
        // Only whole pages count, so page() can slice without a further check: 10000 bytes at 4096
        // make 2 pages and the last 1808 bytes are ignored.
        pageCount_ = static_cast<uint32_t>(std::min<qsizetype>(bytes.size() / pageSize_, UINT32_MAX));
    }

    uint32_t pageCount() const { return pageCount_; }
    uint32_t usable() const { return usable_; }
    // Page 0 is never valid, which lets the zero that ends an overflow or freelist chain stop a
    // loop like any bad pointer.
    bool valid(uint64_t page) const { return page >= 1 && page <= pageCount_; }
    // The usable bytes of page `page` (1-based); empty when out of range.
    QByteArrayView page(uint64_t page) const {
        if (!valid(page))
            return {};
        // Reserved bytes at the end of a page are cut off here, so page.size() is the limit for
        // every cell check.
        return bytes_.sliced(static_cast<qsizetype>(page - 1) * pageSize_, usable_);
    }
    // Where the b-tree header starts: page 1 begins with the file header.
    static qsizetype headerOffset(uint64_t page) { return page == 1 ? 100 : 0; }
    uint32_t freelistTrunk() const { return freelistTrunk_; }
    uint32_t freelistCount() const { return freelistCount_; }

    QString text(QByteArrayView raw) const {
        if (encoding_ == 1)
            return QString::fromUtf8(raw);
        // Encoding 2 is little-endian UTF-16 and 3 big-endian: the bytes 41 00 under 2 give
        // U+0041. An odd last byte is dropped by the division and by the loop's bound.
        QString result(raw.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
            const auto a = static_cast<std::uint8_t>(raw[i]);
            const auto b = static_cast<std::uint8_t>(raw[i + 1]);
            result[i / 2] = QChar(encoding_ == 2 ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b));
        }
        return result;
    }

private:
    uint32_t u16(qsizetype at) const { return qFromBigEndian<quint16>(bytes_.data() + at); }
    uint32_t u32(qsizetype at) const { return qFromBigEndian<quint32>(bytes_.data() + at); }

    QByteArrayView bytes_;
    uint32_t pageSize_ = 4096;
    uint32_t usable_ = 4096;
    uint32_t pageCount_ = 0;
    uint32_t freelistTrunk_ = 0;
    uint32_t freelistCount_ = 0;
    uint32_t encoding_ = 1;
};

uint32_t readU16(QByteArrayView data, qsizetype at) {
    return qFromBigEndian<quint16>(data.data() + at);
}

uint32_t readU32(QByteArrayView data, qsizetype at) {
    return qFromBigEndian<quint32>(data.data() + at);
}

// Reads a big-endian integer of 7 bits per byte, the high bit meaning that more follow; a ninth
// byte gives all 8 bits, 64 in total. 81 00 gives 1 * 128 + 0 = 128. It moves `at` past the bytes
// read, even when it fails because the data ends early.
bool readVarint(QByteArrayView data, qsizetype& at, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= data.size())
            return false;
        const auto byte = static_cast<std::uint8_t>(data[at++]);
        if (i == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0)
            return true;
    }
    return true;
}

// A cell's payload: the part on the page and, when it spills, the chain of overflow pages holding the rest.
class PayloadReader {
public:
    explicit PayloadReader(const PageFile& file) : file_(file) {}

    // How many payload bytes stay on a page (SQLite's rule for table leaves and for index pages).
    uint64_t localSize(uint64_t payload, bool tableLeafCell) const {
        const uint64_t usable = file_.usable();
        const uint64_t maxLocal = tableLeafCell ? usable - 35 : (usable - 12) * 64 / 255 - 23;
        if (payload <= maxLocal)
            return payload;
        const uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
        // The split is chosen so that the last overflow page is filled if possible. With 4096
        // usable bytes a table row of 5000 exceeds 4061, so k = 489 + 4511 % 4092 = 908 stay and
        // exactly 4092 spill, one full page. An index payload of 2000 gives k = 2000, above its
        // limit of 1002, so 489 stay.
        const uint64_t k = minLocal + (payload - minLocal) % (usable - 4);
        return k <= maxLocal ? k : minLocal;
    }

    // The whole payload starting at `at` on `page`; none when it runs off the page or its chain breaks. The
    // overflow pages it used are added to `overflow`.
    std::optional<QByteArray> read(QByteArrayView page, qsizetype at, uint64_t payload, bool tableLeafCell,
                                   std::vector<uint32_t>* overflow) const {
        // A garbage length can claim almost any size; nothing larger than the file can be real,
        // and refusing it here bounds the memory used below.
        if (payload > static_cast<uint64_t>(file_.pageCount()) * file_.usable())
            return std::nullopt;
        const uint64_t local = localSize(payload, tableLeafCell);
        if (at < 0 || static_cast<uint64_t>(at) + local > static_cast<uint64_t>(page.size()))
            return std::nullopt;
        QByteArray result(page.data() + at, static_cast<qsizetype>(local));
        if (local == payload)
            return result;
        // A spilled cell has the number of its first overflow page in the 4 bytes after the local
        // part, and these must lie on the page too.
        if (static_cast<uint64_t>(at) + local + 4 > static_cast<uint64_t>(page.size()))
            return std::nullopt;
        uint32_t next = readU32(page, at + static_cast<qsizetype>(local));
        std::unordered_set<uint32_t> seen;
        while (static_cast<uint64_t>(result.size()) < payload) {
            // A page met twice means a damaged chain, whose bytes would only repeat, so the
            // payload is given up.
            if (!file_.valid(next) || !seen.insert(next).second)
                return std::nullopt;
            // Recorded as the chain is followed, so pages of a chain that breaks later are still
            // reported to the caller.
            if (overflow)
                overflow->push_back(next);
            const QByteArrayView spill = file_.page(next);
            // The first 4 bytes of an overflow page name the next one; the rest is payload, of
            // which the last page may use only a part.
            const uint64_t take = std::min<uint64_t>(payload - result.size(), file_.usable() - 4);
            result.append(spill.sliced(4, static_cast<qsizetype>(take)));
            next = readU32(spill, 0);
        }
        return result;
    }

private:
    const PageFile& file_;
};

// The fields of a record (header of serial types, then the values); none when it is not a well-formed record.
std::optional<std::vector<SqlValue>> decodeRecord(const PageFile& file, QByteArrayView record) {
    qsizetype at = 0;
    uint64_t headerSize = 0;
    // The header size counts its own varint too, so a value below the bytes just read cannot be
    // right.
    if (!readVarint(record, at, headerSize) || headerSize > static_cast<uint64_t>(record.size()) ||
        headerSize < static_cast<uint64_t>(at))
        return std::nullopt;
    std::vector<uint64_t> types;
    while (at < static_cast<qsizetype>(headerSize)) {
        uint64_t type = 0;
        // The view ends with the header, so a type cannot run on into the values. Serial types 10
        // and 11 are reserved by SQLite and mark a record as unusable.
        if (!readVarint(record.first(static_cast<qsizetype>(headerSize)), at, type) || type == 10 || type == 11 ||
            types.size() >= maxFields)
            return std::nullopt;
        types.push_back(type);
    }
    std::vector<SqlValue> fields;
    fields.reserve(types.size());
    qsizetype body = static_cast<qsizetype>(headerSize);
    for (const uint64_t type : types) {
        // Indexed by serial type 1 to 6; the widths jump from 4 to 6 to 8 bytes at the end.
        static constexpr int integerBytes[] = {0, 1, 2, 3, 4, 6, 8};
        if (type == 0) {
            fields.emplace_back(std::monostate{});
        } else if (type <= 6) {
            const int size = integerBytes[type];
            if (body + size > record.size())
                return std::nullopt;
            // The first byte is taken as signed so that short integers keep their sign: FF FE
            // starts as -1, and shifting in FE gives -2. The shift itself is done unsigned.
            int64_t value = static_cast<std::int8_t>(record[body]);
            for (int i = 1; i < size; ++i)
                value = static_cast<int64_t>(static_cast<uint64_t>(value) << 8) |
                        static_cast<std::uint8_t>(record[body + i]);
            fields.emplace_back(value);
            body += size;
        } else if (type == 7) {
            if (body + 8 > record.size())
                return std::nullopt;
            const quint64 bits = qFromBigEndian<quint64>(record.data() + body);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            fields.emplace_back(value);
            body += 8;
        } else if (type == 8 || type == 9) {
            // These two types are the constants 0 and 1 and take no bytes from the body.
            fields.emplace_back(int64_t{type == 8 ? 0 : 1});
        } else {
            // From 12 on, even types are blobs and odd ones text, with the length in the type: 22
            // is a blob of 5 bytes, 23 a text of 5 bytes.
            const uint64_t size = (type - 12) / 2;
            // Compared before narrowing to a signed size, since a damaged type can encode a length
            // near 2^63.
            if (size > static_cast<uint64_t>(record.size() - body))
                return std::nullopt;
            const QByteArrayView raw = record.sliced(body, static_cast<qsizetype>(size));
            fields.emplace_back(type % 2 == 1 ? file.text(raw) : QString::fromUtf8(raw));
            body += static_cast<qsizetype>(size);
        }
    }
    return fields;
}

// The rows come from table leaves and the children from interior pages, so one of the two is
// empty; overflow pages can come from table leaves and both index kinds.
struct Cells {
    std::vector<LeafRow> rows;
    std::vector<uint32_t> children;
    std::vector<uint32_t> overflow;
};

// What one b-tree page holds: a leaf's rows, an interior page's children, the overflow pages its cells use. None
// for a page that is no b-tree page. Cells that do not read are skipped.
std::optional<Cells> readPage(const PageFile& file, uint32_t number, std::uint8_t* kind = nullptr) {
    const QByteArrayView page = file.page(number);
    const qsizetype header = PageFile::headerOffset(number);
    // 12 bytes is the longer of the two header forms, so the fixed header reads below need no
    // further check.
    if (page.size() < header + 12)
        return std::nullopt;
    const auto type = static_cast<std::uint8_t>(page[header]);
    if (type != tableInterior && type != tableLeaf && type != indexInterior && type != indexLeaf)
        return std::nullopt;
    if (kind)
        *kind = type;
    const bool interior = type == tableInterior || type == indexInterior;
    const qsizetype pointers = header + (interior ? 12 : 8);
    const uint32_t count = readU16(page, header + 3);
    if (pointers + 2 * static_cast<qsizetype>(count) > page.size())
        return std::nullopt;
    const PayloadReader payloads(file);
    Cells cells;
    // The rightmost child stands in the page header, not in a cell, so an interior page has one
    // child more than it has cells.
    if (interior)
        cells.children.push_back(readU32(page, header + 8));
    for (uint32_t i = 0; i < count; ++i) {
        qsizetype at = readU16(page, pointers + 2 * static_cast<qsizetype>(i));
        // A cell cannot begin inside the page header or the pointer array; such a pointer is
        // damage and costs only this cell.
        if (at < pointers + 2 * static_cast<qsizetype>(count) || at >= page.size())
            continue;
        if (interior) {
            if (at + 4 > page.size())
                continue;
            cells.children.push_back(readU32(page, at));
            at += 4;
        }
        // Cells here hold just a child and a key. Index interior cells go on, since a payload
        // follows their child.
        if (type == tableInterior)
            continue;
        uint64_t payload = 0;
        if (!readVarint(page, at, payload))
            continue;
        uint64_t rowid = 0;
        if (type == tableLeaf && !readVarint(page, at, rowid))
            continue;
        // Index payloads are read only for the overflow pages they name, which the caller has to
        // claim; their content is dropped.
        const auto bytes = payloads.read(page, at, payload, type == tableLeaf, &cells.overflow);
        if (!bytes || type != tableLeaf)
            continue;
        if (auto fields = decodeRecord(file, *bytes))
            cells.rows.push_back({static_cast<int64_t>(rowid), std::move(*fields)});
    }
    return cells;
}

// Every page of a tree from its root, handed to `visit` with what it holds; pages already taken are not entered
// again (a damaged pointer cannot loop or steal another tree's pages).
template <typename Visit>
void walkTree(const PageFile& file, uint32_t root, std::vector<int>& owner, int treeId, Visit visit) {
    // An explicit stack instead of recursion, so a damaged file with a very deep tree cannot
    // exhaust the call stack.
    std::vector<uint32_t> pending{root};
    while (!pending.empty()) {
        const uint32_t number = pending.back();
        pending.pop_back();
        if (!file.valid(number) || owner[number] != 0)
            continue;
        std::uint8_t kind = 0;
        auto cells = readPage(file, number, &kind);
        if (!cells)
            continue; // a destroyed page: what hangs below it is found as orphans
        owner[number] = treeId;
        // Claimed so that overflow content which happens to look like a leaf page is not read
        // later as an orphan.
        for (const uint32_t spill : cells->overflow) {
            if (file.valid(spill) && owner[spill] == 0)
                owner[spill] = treeId;
        }
        for (const uint32_t child : cells->children)
            pending.push_back(child);
        visit(number, kind, *cells);
    }
}

// The freelist's trunk and leaf pages: deleted content that must not come back.
void markFreelist(const PageFile& file, std::vector<int>& owner) {
    constexpr int freePage = -1;
    uint32_t trunk = file.freelistTrunk();
    for (uint32_t hops = 0; file.valid(trunk) && owner[trunk] == 0 && hops < file.pageCount(); ++hops) {
        owner[trunk] = freePage;
        const QByteArrayView page = file.page(trunk);
        // The count in a trunk page may be garbage, so it is capped at what fits after its two
        // leading words: (4096 - 8) / 4 = 1022 entries on a full 4096-byte page.
        const uint32_t leaves = std::min<uint32_t>(readU32(page, 4), static_cast<uint32_t>((page.size() - 8) / 4));
        for (uint32_t i = 0; i < leaves; ++i) {
            const uint32_t leaf = readU32(page, 8 + 4 * static_cast<qsizetype>(i));
            if (file.valid(leaf) && owner[leaf] == 0)
                owner[leaf] = freePage;
        }
        trunk = readU32(page, 0);
    }
}

// Stricter than the test for pages reached through a root: with no schema to vouch for the page,
// the field count must lie in the table's range and the first field must be text.
bool fits(const TableShape& shape, const LeafRow& row) {
    const auto size = static_cast<qsizetype>(row.fields.size());
    return size >= shape.minimumFields && size <= shape.columns.size() && !row.fields.empty() &&
           std::holds_alternative<QString>(row.fields.front());
}

} // namespace

std::map<QString, std::vector<LeafRow>> readLeafRows(QByteArrayView bytes, const std::vector<TableShape>& tables) {
    std::map<QString, std::vector<LeafRow>> result;
    // Creates an entry for each table asked for, so callers may use at() even when nothing is
    // found.
    for (const auto& table : tables)
        result[table.name];
    const PageFile file(bytes);
    if (file.pageCount() == 0)
        return result;
    // 0: nobody's yet; -1: free; 1: the schema; 2 + i: the i-th root the schema names.
    std::vector<int> owner(static_cast<std::size_t>(file.pageCount()) + 1, 0);
    // Must run before the walks: a damaged pointer into a free page then finds it taken, and
    // deleted rows stay deleted.
    markFreelist(file, owner);

    std::vector<std::pair<QString, uint32_t>> roots;
    walkTree(file, 1, owner, 1, [&](uint32_t, std::uint8_t kind, const Cells& cells) {
        if (kind != tableLeaf)
            return;
        for (const auto& row : cells.rows) {
            // type, name, tbl_name, rootpage, sql
            if (row.fields.size() < 4 || !std::holds_alternative<QString>(row.fields[2]))
                continue;
            // Field 2 is the owning table, so index roots are collected under its name too.
            // Entries without a tree of their own, such as views, have no root above 1 and fall
            // out.
            if (const auto* root = std::get_if<int64_t>(&row.fields[3]); root && *root > 1 && *root <= UINT32_MAX)
                roots.emplace_back(std::get<QString>(row.fields[2]), static_cast<uint32_t>(*root));
        }
    });

    std::unordered_map<int, const TableShape*> shapeOfTree;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const int treeId = static_cast<int>(i) + 2;
        const auto shape = std::find_if(tables.begin(), tables.end(),
                                        [&](const TableShape& table) { return table.name == roots[i].first; });
        // Trees of tables nobody asked for are walked as well, just to claim their pages;
        // otherwise their leaves would pass for orphans.
        walkTree(file, roots[i].second, owner, treeId, [&](uint32_t, std::uint8_t kind, const Cells& cells) {
            if (kind != tableLeaf || shape == tables.end())
                return;
            auto& rows = result[shape->name];
            for (const auto& row : cells.rows) {
                if (row.fields.size() <= static_cast<std::size_t>(shape->columns.size()))
                    rows.push_back(row);
            }
        });
    }

    // Leaf pages whose parent was destroyed: no tree reached them. They go to the table whose shape every row fits.
    for (uint32_t number = 2; number <= file.pageCount(); ++number) {
        if (owner[number] != 0)
            continue;
        std::uint8_t kind = 0;
        const auto cells = readPage(file, number, &kind);
        // Empty pages are left out because all_of is true for no rows, which would match the first
        // table whatever the page was.
        if (!cells || kind != tableLeaf || cells->rows.empty())
            continue;
        for (const auto& shape : tables) {
            if (std::all_of(cells->rows.begin(), cells->rows.end(), [&](const LeafRow& row) { return fits(shape, row); })) {
                auto& rows = result[shape.name];
                rows.insert(rows.end(), cells->rows.begin(), cells->rows.end());
                // The first fitting shape wins, so the order of `tables` matters when two shapes
                // overlap.
                break;
            }
        }
    }

    for (auto& [name, rows] : result) {
        // Stability matters here: orphan rows were appended after those from the table's own tree,
        // so for equal rowids the tree's row stays first and unique keeps it. unique compares
        // neighbours only and needs the sort.
        std::stable_sort(rows.begin(), rows.end(), [](const LeafRow& a, const LeafRow& b) { return a.rowid < b.rowid; });
        // A rowid seen twice (a page copied by a half-written move) counts once.
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [](const LeafRow& a, const LeafRow& b) { return a.rowid == b.rowid; }),
                   rows.end());
    }
    return result;
}

} // namespace DbPageReader
