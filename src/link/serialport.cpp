// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serialport.h"

#include "core/errors.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How long a write may take beyond the time its bits need on the wire.
constexpr int kWriteSlackMs = 1000;
} // namespace

TQtSerialPort::TQtSerialPort(QObject* parent) : ISerialPort(parent)
{
    // What arrives faster than it is read is not kept without end; the
    // longest reply fits many times over.
    fPort.setReadBufferSize(64 * 1024);
    connect(&fPort, &QSerialPort::readyRead, this,
            [this] { emit RxChar(static_cast<int>(fPort.bytesAvailable())); });
    // An adapter pulled out of the machine closes the port, so that the link
    // sees it closed instead of writing into the void.
    connect(&fPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError && fPort.isOpen())
            fPort.close();
    });
    // Where the byte stream stands: what the port took, and (on a close)
    // what it will never take.
    connect(&fPort, &QSerialPort::bytesWritten, this, [this](qint64 n) { fTaken += n; });
    connect(&fPort, &QSerialPort::aboutToClose, this, [this] { dropWaiting(); });
}

void TQtSerialPort::dropWaiting()
{
    // Bytes are taken in the order they were written: a write whose last
    // byte lies beyond what was taken loses its tail.
    for (Waiting* w : fWaiting)
        if (fTaken < w->end)
            w->lost = true;
    fTaken = fQueued;
}

void TQtSerialPort::takeArrived()
{
    if (fPort.isOpen())
        fPort.waitForReadyRead(0);
}

QString TQtSerialPort::OpenFailure(const QString& name, QSerialPort::SerialPortError error,
                                   const QString& qtText)
{
    const QString path = name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    QString why = qtText;
    if (error == QSerialPort::DeviceNotFoundError) {
        why = QStringLiteral("no such device");
    } else if (error == QSerialPort::PermissionError) {
        // Qt says "permission" for a port held by another program as well
        // (its lock or exclusive open); only the file's mode is the user's.
        const QByteArray file = QFile::encodeName(path);
        struct stat st {};
        if (::access(file.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            // Serial ports belong to a group (dialout on Debian) whose
            // members may open them.
            const group* g = ::stat(file.constData(), &st) == 0 && (st.st_mode & S_IRWXG)
                                 ? ::getgrgid(st.st_gid)
                                 : nullptr;
            why = g && g->gr_gid != 0
                      ? QStringLiteral("no permission (add yourself to the %1 group: sudo adduser "
                                       "$USER %1, then log in again)")
                            .arg(QString::fromLocal8Bit(g->gr_name))
                      : QStringLiteral("no permission (only its owner may open it)");
        } else {
            why = QStringLiteral("in use by another program");
        }
    }
    return QStringLiteral("Cannot open %1: %2").arg(path, why);
}

void TQtSerialPort::open()
{
    if (fPort.isOpen())
        fPort.close();
    fPort.setPortName(fName);
    fPort.setBaudRate(fRate);
    fPort.setDataBits(QSerialPort::Data8);
    fPort.setParity(QSerialPort::NoParity);
    fPort.setStopBits(QSerialPort::OneStop);
    fPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!fPort.open(QIODevice::ReadWrite)) {
        const QString why = OpenFailure(fName, fPort.error(), fPort.errorString());
        fPort.clearError();
        throw kt90::Error(why.toStdString());
    }
    // Pseudo-terminals and some adapters have no modem lines; a port without
    // them is still usable, so a refusal here is not a failure of the open.
    fPort.setDataTerminalReady(false);
    fPort.setRequestToSend(false);
    fPort.clearError();
}

void TQtSerialPort::close()
{
    if (fPort.isOpen())
        fPort.close();
}

void TQtSerialPort::write(const std::uint8_t* data, int count)
{
    if (!fPort.isOpen())
        throw kt90::Error("The serial port is not open.");
    if (fPort.write(reinterpret_cast<const char*>(data), count) != count)
        throw kt90::Error(fPort.errorString().toStdString());
    fQueued += count;
    Waiting mine{fQueued};
    // What the port takes now, without waiting: on a healthy line, all of it.
    // (A port that takes nothing now says so as a time-out, which is no
    // failure here.)
    fPort.waitForBytesWritten(0);
    if (fPort.error() == QSerialPort::TimeoutError)
        fPort.clearError();
    if (fTaken >= mine.end)
        return;
    // The port takes its bytes slower than they come (an adapter with a small
    // buffer at a low rate, a far side that stopped reading): they are waited
    // for with the event loop running, as long as they need on the wire and a
    // second more. Waiting blocked here froze the window for that second at
    // every command while a bridged line stood still. Commands given
    // meanwhile may write behind this one; each write waits for its own last
    // byte.
    const qint64 left = mine.end - fTaken;
    const int wireMs = fRate > 0 ? static_cast<int>(left * 10 * 1000 / fRate) : 0;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // (Connected after the constructor's counter, so fTaken is already moved.)
    connect(&fPort, &QSerialPort::bytesWritten, &loop, [&] {
        if (fTaken >= mine.end)
            loop.quit();
    });
    connect(&fPort, &QSerialPort::aboutToClose, &loop, &QEventLoop::quit);
    fWaiting.push_back(&mine);
    deadline.start(wireMs + kWriteSlackMs);
    loop.exec();
    if (!mine.lost && fTaken < mine.end && fPort.isOpen()) {
        // What is left would reach the controller whenever the line moves
        // again, long after its time: a position that is no longer wanted.
        dropWaiting();
        fPort.clear(QSerialPort::Output);
    }
    fWaiting.erase(std::find(fWaiting.begin(), fWaiting.end(), &mine));
    if (!fPort.isOpen())
        throw kt90::Error("The serial port is not open.");
    if (mine.lost)
        throw kt90::Error("Write timed out.");
}

int TQtSerialPort::read(std::uint8_t* into, int count)
{
    const qint64 n = fPort.read(reinterpret_cast<char*>(into), count);
    return n < 0 ? 0 : static_cast<int>(n);
}
