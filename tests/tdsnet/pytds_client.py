#!/usr/bin/python3
"""A second TDS client, pytds, which shares no code with FreeTDS, against qor28-server.

    pytds_client.py PORT CASE [CA_FILE]

Each CASE talks to the server on 127.0.0.1:PORT as login tester (password secret) on a
database made by the tests (tables student and note, the sample procedures) and checks
what comes back. It prints "ok" and exits 0, or prints what differed and exits 1.
"""
import datetime
import sys
import time

import pytds

PORT = int(sys.argv[1])
CASE = sys.argv[2]
CA_FILE = sys.argv[3] if len(sys.argv) > 3 else None


def connect(password="secret", timeout=30, **extra):
    return pytds.connect(server="127.0.0.1", port=PORT, database="QOR", user="tester",
                         password=password, login_timeout=10, timeout=timeout,
                         autocommit=True, **extra)


failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s: got %r, wanted %r" % (what, got, wanted))


def case_login():
    with connect() as conn, conn.cursor() as cur:
        cur.execute("SELECT N'вошёл'")
        expect("greeting", cur.fetchone()[0], "вошёл")
    try:
        connect(password="wrong")
        failures.append("a wrong password was accepted")
    except pytds.OperationalError as e:
        expect("error number", e.number, 18456)
        expect("error text", "Login failed for user 'tester'." in str(e), True)


def case_batch():
    with connect() as conn, conn.cursor() as cur:
        cur.execute(
            "INSERT INTO note (student, body) VALUES (1, N'a'); "
            "SELECT id, name FROM student ORDER BY id; "
            "INSERT INTO note (student, body) SELECT id, name FROM student; "
            "UPDATE note SET grade = 5 WHERE student IN (1, 2); "
            "SELECT count(*) FROM note")
        # Each statement's count or result set, in the batch's order.
        # (pytds keeps the last description after a result set: an empty fetch there
        # stands for a statement's count.)
        answers = []
        while True:
            rows = cur.fetchall() if cur.description is not None else []
            answers.append(("rows", rows) if rows else ("count", cur.rowcount))
            if not cur.nextset():
                break
        expect("answers", answers,
               [("count", 1),
                ("rows", [(1, "Иванов Иван"), (2, "Petrov Petr"), (3, "Ёлкина Анна")]),
                ("count", 3), ("count", 3), ("rows", [(4,)])])


def case_parameters():
    long_text = "Ж" * 5000
    stamp = datetime.datetime(2024, 2, 29, 23, 59, 58, 997000)
    with connect() as conn, conn.cursor() as cur:
        cases = [
            ("Cyrillic", "Ёлкина «Анна» — ИС-24-1"),
            ("NULL", None),
            ("5000 characters", long_text),
            ("integer", 2 ** 40 + 7),
            ("float", 12.625),
            ("date with milliseconds", stamp),
        ]
        for name, value in cases:
            cur.execute("SELECT %s", (value,))
            expect(name, cur.fetchone()[0], value)
        # Into a table and back: DATETIME keeps 1/300 s, so .997 stays .997.
        cur.execute("INSERT INTO note (student, body, grade, written, code) "
                    "VALUES (%s, %s, %s, %s, %s)", (2, long_text, 4.5, stamp, "ИС-1"))
        expect("insert count", cur.rowcount, 1)
        cur.execute("SELECT body, grade, written, code FROM note WHERE student = %s", (2,))
        expect("row back", cur.fetchone(), (long_text, 4.5, stamp, "ИС-1"))
        cur.execute("SELECT name FROM student WHERE name = %s", ("Ёлкина Анна",))
        expect("Cyrillic comparison", cur.fetchall(), [("Ёлкина Анна",)])


def case_procedure():
    with connect() as conn, conn.cursor() as cur:
        result = cur.callproc("sample_divide", (17, 5, pytds.output(param_type=int),
                                                pytds.output(param_type=int)))
        expect("outputs", list(result), [17, 5, 3, 2])
        expect("return status", cur.get_proc_return_status(), 0)
        result = cur.callproc("sample_divide", (17, 0, pytds.output(param_type=int),
                                                pytds.output(param_type=int)))
        expect("outputs of a refusal", list(result), [17, 0, None, None])
        expect("return status of a refusal", cur.get_proc_return_status(), 1)


def case_transactions():
    with connect() as conn, conn.cursor() as cur:
        conn.autocommit = False
        cur.execute("INSERT INTO note (student, body) VALUES (3, N'kept')")
        conn.commit()
        cur.execute("INSERT INTO note (student, body) VALUES (3, N'undone')")
        conn.rollback()
        conn.autocommit = True
    with connect() as other, other.cursor() as cur:
        cur.execute("SELECT body FROM note WHERE student = 3 ORDER BY id")
        expect("rows after commit and rollback", cur.fetchall(), [("kept",)])


def case_error_in_batch():
    with connect() as conn, conn.cursor() as cur:
        try:
            cur.execute("INSERT INTO note (student, body) VALUES (1, N'before'); "
                        "SELECT nothing FROM missing_table; "
                        "INSERT INTO note (student, body) VALUES (1, N'after')")
            while cur.nextset():
                pass
            failures.append("the error in the batch was not reported")
        except pytds.ProgrammingError as e:
            expect("error number", e.number, 208)
            expect("error text", "Invalid object name 'missing_table'." in str(e), True)
        cur.execute("SELECT 42")
        expect("next request", cur.fetchone()[0], 42)


def case_cancel():
    # A query time-out makes pytds send ATTENTION; the server must stop the request and
    # acknowledge, and the connection must serve the next request.
    with connect(timeout=1) as conn, conn.cursor() as cur:
        started = time.monotonic()
        try:
            cur.execute("EXEC sample_busy 2000000000")
            cur.fetchall()
            failures.append("the long request was not cancelled")
        except pytds.TimeoutError:
            pass
        cur.execute("SELECT N'после отмены'")
        expect("next request", cur.fetchone()[0], "после отмены")
        expect("cancelled within 10 s", time.monotonic() - started < 10, True)


def case_tls():
    with connect(cafile=CA_FILE, validate_host=False) as conn, conn.cursor() as cur:
        cur.execute("SELECT name FROM student WHERE id = %s", (3,))
        expect("row over TLS", cur.fetchone()[0], "Ёлкина Анна")
        cur.execute("SELECT %s", ("Ж" * 20000,))
        expect("a long answer over TLS", cur.fetchone()[0], "Ж" * 20000)


def case_clear_text_refused():
    try:
        connect()
        failures.append("a clear-text client was let in")
    except pytds.Error:
        pass


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if CASE not in CASES:
    print("unknown case " + CASE)
    sys.exit(2)
try:
    CASES[CASE]()
except Exception as e:  # a failure the case did not expect is its result
    failures.append("%s: %s" % (type(e).__name__, e))
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
