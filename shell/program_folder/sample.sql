CREATE TABLE [Customers] (
  [CustomerID] COUNTER NOT NULL PRIMARY KEY,
  [CompanyName] TEXT(40) NOT NULL,
  [ContactName] TEXT(30),
  [City] TEXT(15),
  [Country] TEXT(15),
  [Phone] TEXT(24),
  [Notes] MEMO
);
CREATE TABLE [Products] (
  [ProductID] COUNTER NOT NULL PRIMARY KEY,
  [ProductName] TEXT(40) NOT NULL UNIQUE,
  [UnitPrice] CURRENCY,
  [UnitsInStock] SMALLINT,
  [ReorderLevel] BYTE,
  [WeightKg] DECIMAL(8,3),
  [Rating] REAL,
  [Discontinued] YESNO,
  [ProductCode] GUID
);
CREATE TABLE [Orders] (
  [OrderID] COUNTER NOT NULL PRIMARY KEY,
  [CustomerID] LONG NOT NULL,
  [OrderDate] DATETIME,
  [ShippedDate] DATETIME,
  [Freight] CURRENCY,
  [Distance] DOUBLE
);
CREATE TABLE [Order Details] (
  [OrderID] LONG NOT NULL,
  [ProductID] LONG NOT NULL,
  [Quantity] SMALLINT NOT NULL,
  [Discount] REAL,
  CONSTRAINT [PrimaryKey] PRIMARY KEY ([OrderID], [ProductID])
);
INSERT INTO [Customers] ([CompanyName], [ContactName], [City], [Country], [Phone], [Notes])
  VALUES ('Nordbrise Teehandel', 'Hanna Lüders', 'Hamburg', 'Germany', '040-555 0142', 'Orders every month; prefers loose tea.');
INSERT INTO [Customers] ([CompanyName], [ContactName], [City], [Country], [Phone], [Notes])
  VALUES ('Café São Bento', 'João Prado', 'São Paulo', 'Brazil', '11-5555-0178', NULL);
INSERT INTO [Customers] ([CompanyName], [ContactName], [City], [Country], [Phone], [Notes])
  VALUES ('Kiri Ceramics', 'Aiko Mori', 'Kyoto', 'Japan', NULL, 'Ships by sea; "fragile" on every box.');
INSERT INTO [Products] ([ProductName], [UnitPrice], [UnitsInStock], [ReorderLevel], [WeightKg], [Rating], [Discontinued], [ProductCode])
  VALUES ('Earl Grey, loose', 8.5, 120, 20, 0.25, 4.5, False, '{B2E7C9A0-1F4D-4C1E-9A57-3D2F6B8E0C11}');
INSERT INTO [Products] ([ProductName], [UnitPrice], [UnitsInStock], [ReorderLevel], [WeightKg], [Rating], [Discontinued], [ProductCode])
  VALUES ('Espresso beans', 14.9, 45, 10, 1, 4.8, False, '{0D5A2E61-7B3C-4F09-8E14-C6A9B2D4F750}');
INSERT INTO [Products] ([ProductName], [UnitPrice], [UnitsInStock], [ReorderLevel], [WeightKg], [Rating], [Discontinued], [ProductCode])
  VALUES ('Tea bowl (chawan)', 39, 7, 2, 0.48, NULL, True, NULL);
INSERT INTO [Orders] ([CustomerID], [OrderDate], [ShippedDate], [Freight], [Distance])
  VALUES (1, #2024-06-03 09:15:00#, #2024-06-05#, 12.4, 612.5);
INSERT INTO [Orders] ([CustomerID], [OrderDate], [ShippedDate], [Freight], [Distance])
  VALUES (2, #2024-06-04 16:40:00#, NULL, 48.05, 9870.25);
INSERT INTO [Orders] ([CustomerID], [OrderDate], [ShippedDate], [Freight], [Distance])
  VALUES (3, #2024-06-10 11:00:00#, #2024-06-21#, 65, 9321);
INSERT INTO [Order Details] VALUES (1, 1, 40, 0);
INSERT INTO [Order Details] VALUES (1, 3, 2, 0.05);
INSERT INTO [Order Details] VALUES (2, 2, 10, 0.1);
INSERT INTO [Order Details] VALUES (3, 3, 4, 0);
CREATE INDEX [OrderDate] ON [Orders] ([OrderDate]);
ALTER TABLE [Order Details] ADD CONSTRAINT [OrdersOrder Details] FOREIGN KEY ([OrderID]) REFERENCES [Orders] ([OrderID]) ON DELETE CASCADE;
ALTER TABLE [Order Details] ADD CONSTRAINT [ProductsOrder Details] FOREIGN KEY ([ProductID]) REFERENCES [Products] ([ProductID]);
ALTER TABLE [Orders] ADD CONSTRAINT [CustomersOrders] FOREIGN KEY ([CustomerID]) REFERENCES [Customers] ([CustomerID]);
CREATE VIEW [Orders With Customers] AS
SELECT Orders.OrderID, Customers.CompanyName, Customers.City, Orders.OrderDate, Orders.Freight
FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID;
CREATE VIEW [Recent Orders] AS
SELECT Orders.OrderID, [CompanyName] & " (" & [City] & ")" AS Customer,
  IIf([ShippedDate] Is Null, "open", "shipped") AS State
FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID
WHERE (((Orders.OrderDate)>=#6/4/2024#) AND ((Customers.CompanyName) Like "*a*"));
CREATE VIEW [Sales By Product] AS
SELECT Products.ProductName, Sum([Order Details].Quantity) AS Units,
  Sum([Quantity]*[UnitPrice]*(1-[Discount])) AS Revenue
FROM Products INNER JOIN [Order Details] ON Products.ProductID = [Order Details].ProductID
GROUP BY Products.ProductName
ORDER BY Sum([Quantity]*[UnitPrice]*(1-[Discount])) DESC;
CREATE VIEW [Top Customers] AS
SELECT TOP 2 [Orders With Customers].CompanyName, Sum([Orders With Customers].Freight) AS TotalFreight
FROM [Orders With Customers]
GROUP BY [Orders With Customers].CompanyName
ORDER BY Sum([Orders With Customers].Freight) DESC;
