// Runs statements against the TDS test server through Node's tedious driver,
// the way that driver sends them (every query an RPC of sp_executesql, a
// prepared statement sp_prepare/sp_execute, transactions as transaction
// manager requests, a bulk load as INSERT BULK and a bulk-load message), and
// prints one JSON line per step for test_tedious.py.
//   node tedious_probe.js PORT USER PASSWORD [ENCRYPT TRUST]
'use strict';
const { Connection, Request, TYPES } = require('tedious');

const [port, userName, password, encrypt, trust] = process.argv.slice(2);

function connect() {
  return new Promise((resolve, reject) => {
    const connection = new Connection({
      server: '127.0.0.1',
      authentication: { type: 'default', options: { userName, password } },
      options: {
        port: Number(port), database: 'master', encrypt: encrypt === 'strict' ? 'strict' : encrypt === 'true',
        trustServerCertificate: trust === 'true', connectTimeout: 10000, requestTimeout: 10000,
      },
    });
    connection.on('connect', (err) => (err ? reject(err) : resolve(connection)));
    connection.connect();
  });
}

// One request: its result sets (column names and rows) and its error.
function run(connection, how, sql, params = []) {
  return new Promise((resolve) => {
    const sets = [];
    let current = null;
    const request = new Request(sql, (err, rowCount) => {
      resolve({ error: err ? { number: err.number, message: err.message } : null, rowCount, sets });
    });
    for (const [name, type, value, options] of params) request.addParameter(name, TYPES[type], value, options);
    request.on('columnMetadata', (columns) => {
      current = { columns: columns.map((c) => c.colName), rows: [] };
      sets.push(current);
    });
    request.on('row', (columns) => current.rows.push(columns.map((c) => {
      const v = c.value;
      if (v instanceof Date) return v.toISOString();
      if (Buffer.isBuffer(v)) return v.toString('hex');
      return v;
    })));
    if (how === 'batch') connection.execSqlBatch(request);
    else connection.execSql(request);
  });
}

function transaction(connection, verb) {
  return new Promise((resolve) => {
    const done = (err) => resolve({ error: err ? err.message : null });
    if (verb === 'begin') connection.beginTransaction(done);
    else if (verb === 'commit') connection.commitTransaction(done);
    else connection.rollbackTransaction(done);
  });
}

// A bulk load (INSERT BULK and the bulk-load message, as tedious writes them).
function bulkLoad(connection) {
  return new Promise((resolve) => {
    const bulk = connection.newBulkLoad('TediousBulk', { keepNulls: true }, (err, rowCount) => {
      resolve({ error: err ? err.message : null, rowCount });
    });
    bulk.addColumn('a', TYPES.Int, { nullable: false });
    bulk.addColumn('b', TYPES.NVarChar, { length: 50, nullable: true });
    bulk.addColumn('c', TYPES.DateTime2, { nullable: true, scale: 7 });
    bulk.addColumn('d', TYPES.Decimal, { nullable: true, precision: 9, scale: 2 });
    bulk.addColumn('e', TYPES.VarBinary, { length: 'max', nullable: true });
    bulk.addColumn('f', TYPES.Bit, { nullable: true });
    connection.execBulkLoad(bulk, [
      { a: 1, b: '\u00c5sa', c: new Date(Date.UTC(2000, 0, 2, 3, 4, 5)), d: 12.5, e: Buffer.from('cafe', 'hex'), f: true },
      { a: 2, b: null, c: null, d: null, e: null, f: null },
    ]);
  });
}

function prepared(connection, sql, values) {
  return new Promise((resolve) => {
    const rows = [];
    const request = new Request(sql, (err) => {
      if (err) resolve({ error: err.message });
    });
    request.addParameter('n', TYPES.Int);
    request.on('row', (columns) => rows.push(columns.map((c) => c.value)));
    request.on('prepared', () => {
      const again = (i) => {
        if (i === values.length) {
          request.once('requestCompleted', () => resolve({ error: null, rows }));
          connection.unprepare(request);
          return;
        }
        request.once('requestCompleted', () => again(i + 1));
        connection.execute(request, { n: values[i] });
      };
      again(0);
    });
    connection.prepare(request);
  });
}

async function main() {
  let connection;
  try {
    connection = await connect();
  } catch (err) {
    console.log(JSON.stringify({ step: 'connect', error: err.message, code: err.code }));
    return;
  }
  console.log(JSON.stringify({ step: 'connect', error: null, encrypted: Boolean(connection.config.options.encrypt) }));
  if (encrypt === 'true' || encrypt === 'strict') {
    console.log(JSON.stringify({ step: 'select', ...(await run(connection, 'rpc', "SELECT N'over TLS' AS a")) }));
    connection.close();
    return;
  }
  const steps = [
    ['select', 'rpc', 'SELECT 1 AS a'],
    ['named', 'rpc', 'SELECT @x + 1 AS y, @s AS s', [['x', 'Int', 41], ['s', 'NVarChar', 'gr\u00fc\u00df']]],
    ['missing', 'rpc', 'SELECT * FROM NoSuchTable'],
    ['create', 'batch', 'CREATE TABLE Tedious (Id INT NOT NULL, Name NVARCHAR(20), Amount DECIMAL(9,2), Born DATETIME2)'],
    ['insert', 'rpc', 'INSERT INTO Tedious VALUES (@id, @name, @amount, @born)',
      [['id', 'Int', 1], ['name', 'NVarChar', '\u00c5sa'], ['amount', 'Decimal', 12.5, { precision: 9, scale: 2 }], ['born', 'DateTime2', new Date(Date.UTC(2000, 0, 2, 3, 4, 5))]]],
    ['types', 'rpc', 'SELECT Id, Name, Amount, Born, CAST(NULL AS INT) AS Nothing FROM Tedious'],
    ['syntax', 'batch', 'SELEC 1'],
  ];
  for (const [step, how, sql, params] of steps) {
    console.log(JSON.stringify({ step, ...(await run(connection, how, sql, params)) }));
  }
  console.log(JSON.stringify({ step: 'begin', ...(await transaction(connection, 'begin')) }));
  await run(connection, 'rpc', "INSERT INTO Tedious (Id) VALUES (2)");
  console.log(JSON.stringify({ step: 'rollback', ...(await transaction(connection, 'rollback')) }));
  console.log(JSON.stringify({ step: 'after', ...(await run(connection, 'rpc', 'SELECT COUNT(*) AS n FROM Tedious')) }));
  console.log(JSON.stringify({ step: 'prepared', ...(await prepared(connection, 'SELECT @n * 2 AS twice', [1, 5])) }));
  await run(connection, 'batch', 'CREATE TABLE TediousBulk (a INT NOT NULL, b NVARCHAR(50), c DATETIME2, d DECIMAL(9,2), e VARBINARY(MAX), f BIT)');
  console.log(JSON.stringify({ step: 'bulk', ...(await bulkLoad(connection)) }));
  console.log(JSON.stringify({ step: 'bulkRows', ...(await run(connection, 'rpc', 'SELECT * FROM TediousBulk ORDER BY a')) }));
  connection.close();
}

main().catch((err) => {
  console.log(JSON.stringify({ step: 'crash', error: String(err && err.stack || err) }));
});
