// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial port as the link needs it: 8N1, no flow control, DTR and RTS
// held off, writes that return once the port has taken every byte (waiting,
// where it must, with the event loop running) and a receive event on the GUI
// thread.

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <vector>

class ISerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setPortName(const QString& name) = 0; // effective at the next open
    virtual QString portName() const = 0;
    virtual void setBaudRate(int rate) = 0;
    virtual void open() = 0; // throws kt90::Error with the port's message
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void write(const std::uint8_t* data, int count) = 0; // all bytes taken, or throws
    virtual int read(std::uint8_t* into, int count) = 0;         // bytes already waiting
    // Announces, through RxChar and before returning, bytes that have arrived
    // but that the event loop has not yet seen.
    virtual void takeArrived() {}

signals:
    // Bytes have arrived; count is how many are waiting.
    void RxChar(int count);
};

class TQtSerialPort : public ISerialPort {
    Q_OBJECT
public:
    explicit TQtSerialPort(QObject* parent = nullptr);
    void setPortName(const QString& name) override { fName = name; }
    QString portName() const override { return fName; }
    void setBaudRate(int rate) override { fRate = rate; }
    void open() override;
    // "Cannot open /dev/NAME: why", the why in the user's terms: no such
    // device, no permission (with the dialout hint), in use by another
    // program, or Qt's own text.
    static QString OpenFailure(const QString& name, QSerialPort::SerialPortError error,
                               const QString& qtText);
    void close() override;
    bool isOpen() const override { return fPort.isOpen(); }
    void write(const std::uint8_t* data, int count) override;
    int read(std::uint8_t* into, int count) override;
    void takeArrived() override;

private:
    // A write waiting for the port to take its last byte.
    struct Waiting {
        qint64 end;        // its last byte's place in the stream, plus one
        bool lost = false; // bytes of it were dropped
    };
    void dropWaiting();

    QSerialPort fPort;
    QString fName;
    int fRate = 460800;
    qint64 fQueued = 0; // bytes written into the port, since it was made
    qint64 fTaken = 0;  // of those, taken by the port or dropped
    std::vector<Waiting*> fWaiting;
};
