// The transfer summary as text and JSON (see transfer_summary.h).
#include "transfer/transfer_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ferrolink {

QString OutcomeText(TableOutcome outcome) {
  switch (outcome) {
    case TableOutcome::Sent: return QStringLiteral("sent");
    case TableOutcome::NotOverwritten: return QStringLiteral("not overwritten");
    case TableOutcome::Failed: return QStringLiteral("failed");
    case TableOutcome::Cancelled: return QStringLiteral("cancelled");
    case TableOutcome::NotStarted: return QStringLiteral("not started");
  }
  return QString();
}

namespace {

QString CheckResultText(TableCheck::Result r) {
  switch (r) {
    case TableCheck::NotChecked: return QStringLiteral("not checked");
    case TableCheck::Matched: return QStringLiteral("verified");
    case TableCheck::Differs: return QStringLiteral("differs");
    case TableCheck::Failed: return QStringLiteral("could not be verified");
  }
  return QString();
}

QString Seconds(double s) { return QString::number(s, 'f', s < 10 ? 2 : 1) + QStringLiteral(" s"); }

}  // namespace

bool TransferSummary::anyFailed() const {
  for (const TableReport& t : tables)
    if (t.outcome == TableOutcome::Failed || t.check.result == TableCheck::Failed) return true;
  return false;
}

bool TransferSummary::anyDiffers() const {
  for (const TableReport& t : tables)
    if (t.check.result == TableCheck::Differs) return true;
  return false;
}

const TableReport* TransferSummary::find(const QString& name) const {
  for (const TableReport& t : tables)
    if (t.name == name) return &t;
  return nullptr;
}

QStringList DeclaredTypes(const QString& create_statement, const QString& skip) {
  QStringList out;
  // The column list opens at the first parenthesis outside the quoted
  // table name ("CREATE TABLE [A(1)](...").
  qsizetype open = -1;
  QChar name_quote;
  for (qsizetype i = 0; i < create_statement.size() && open < 0; ++i) {
    const QChar c = create_statement[i];
    if (!name_quote.isNull()) {
      if (c == name_quote) name_quote = QChar();
    } else if (c == QLatin1Char('[')) {
      name_quote = QLatin1Char(']');
    } else if (c == QLatin1Char('`') || c == QLatin1Char('"')) {
      name_quote = c;
    } else if (c == QLatin1Char('(')) {
      open = i;
    }
  }
  const qsizetype close = create_statement.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close <= open) return out;
  // Split at the commas outside brackets, quotes and parentheses: a type
  // such as DECIMAL(19,4) is one piece.
  QStringList pieces;
  QString piece;
  int depth = 0;
  QChar quote;
  for (qsizetype i = open + 1; i < close; ++i) {
    const QChar c = create_statement[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('[')) {
      quote = QLatin1Char(']');
    } else if (c == QLatin1Char('`') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      --depth;
    } else if (c == QLatin1Char(',') && depth == 0) {
      pieces << piece;
      piece.clear();
      continue;
    }
    piece += c;
  }
  pieces << piece;
  for (QString p : pieces) {
    p = p.trimmed();
    if (p.isEmpty()) continue;
    QString name, type;
    const QChar first = p[0];
    const QChar end = first == QLatin1Char('[') ? QLatin1Char(']') : first;
    if (first == QLatin1Char('[') || first == QLatin1Char('`') || first == QLatin1Char('"')) {
      const qsizetype e = p.indexOf(end, 1);
      name = p.mid(1, e < 0 ? -1 : e - 1);
      type = e < 0 ? QString() : p.mid(e + 1).trimmed();
    } else {
      name = p.section(QLatin1Char(' '), 0, 0);
      type = p.section(QLatin1Char(' '), 1).trimmed();
    }
    if (!skip.isEmpty() && name == skip) continue;
    out << name + QLatin1Char(' ') + type;
  }
  return out;
}

QString SummaryText(const TransferSummary& s) {
  QString out;
  int sent = 0;
  for (const TableReport& t : s.tables) {
    if (t.outcome == TableOutcome::Sent) ++sent;
    out += t.name + QStringLiteral(": ") + OutcomeText(t.outcome);
    if (t.kind == QLatin1String("VIEW")) out += QStringLiteral(" (query/view)");
    if (t.outcome == TableOutcome::Sent || t.rows_read > 0)
      if (t.kind != QLatin1String("VIEW"))
        out += QStringLiteral(", %1 rows read, %2 written, %3 refused")
                   .arg(t.rows_read)
                   .arg(t.rows_written)
                   .arg(t.rows_refused);
    if (t.outcome != TableOutcome::NotStarted && t.outcome != TableOutcome::NotOverwritten)
      out += QStringLiteral(", ") + Seconds(t.seconds);
    out += QLatin1Char('\n');
    if (!t.types.isEmpty()) out += QStringLiteral("  types: ") + t.types.join(QStringLiteral(", ")) + QLatin1Char('\n');
    if (!t.reject_file.isEmpty()) out += QStringLiteral("  refused rows: ") + t.reject_file + QLatin1Char('\n');
    if (!t.error.isEmpty()) {
      QString e = t.error;
      e.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
      out += QStringLiteral("  ") + (t.outcome == TableOutcome::Cancelled ? QString() : QStringLiteral("error: ")) +
             e.replace(QLatin1Char('\n'), QStringLiteral("\n  ")) + QLatin1Char('\n');
    }
    if (t.check.result != TableCheck::NotChecked) {
      out += QStringLiteral("  ") + CheckResultText(t.check.result);
      if (t.check.result == TableCheck::Matched)
        out += QStringLiteral(": %1 rows, every column's checksum equal").arg(t.check.target_rows);
      else if (!t.check.text.isEmpty())
        out += QStringLiteral(": ") + t.check.text;
      out += QStringLiteral(" (") + Seconds(t.check.seconds) + QStringLiteral(")\n");
    }
  }
  out += QStringLiteral("%1 of %2 sent %3 in %4")
             .arg(sent)
             .arg(s.tables.size())
             .arg(s.direction, Seconds(s.seconds));
  if (s.cancelled) out += QStringLiteral("; cancelled");
  if (s.verification_cancelled) out += QStringLiteral("; verification cancelled");
  out += QLatin1Char('\n');
  return out;
}

QByteArray SummaryJson(const TransferSummary& s, int exit_code) {
  QJsonArray tables;
  for (const TableReport& t : s.tables) {
    QJsonObject o{{"name", t.name},
                  {"kind", t.kind},
                  {"outcome", OutcomeText(t.outcome)},
                  {"rows_total", static_cast<double>(t.rows_total)},
                  {"rows_read", static_cast<double>(t.rows_read)},
                  {"rows_written", static_cast<double>(t.rows_written)},
                  {"rows_refused", static_cast<double>(t.rows_refused)},
                  {"types", QJsonArray::fromStringList(t.types)},
                  {"seconds", t.seconds}};
    if (!t.reject_file.isEmpty()) o["reject_file"] = t.reject_file;
    if (!t.error.isEmpty()) o["error"] = t.error;
    if (t.check.result != TableCheck::NotChecked) {
      QJsonObject c{{"result", CheckResultText(t.check.result)},
                    {"source_rows", static_cast<double>(t.check.source_rows)},
                    {"target_rows", static_cast<double>(t.check.target_rows)},
                    {"differing_columns", QJsonArray::fromStringList(t.check.differing_columns)},
                    {"seconds", t.check.seconds}};
      if (!t.check.text.isEmpty()) c["text"] = t.check.text;
      o["verification"] = c;
    }
    tables.append(o);
  }
  const QJsonObject root{{"direction", s.direction}, {"started", s.started},     {"seconds", s.seconds},
                         {"cancelled", s.cancelled}, {"exit_code", exit_code}, {"tables", tables}};
  if (s.verification_cancelled) {
    QJsonObject with = root;
    with["verification_cancelled"] = true;
    return QJsonDocument(with).toJson(QJsonDocument::Indented);
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace ferrolink
