-- The demo's SQL Server database "Demo": a small shop with related tables
-- of varied types and a view, for trying transfers in both directions.
-- The tables are related by their ID columns (SupplierID, ItemID).
CREATE DATABASE Demo
GO
USE Demo
GO
CREATE TABLE Suppliers (
  SupplierID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CompanyName NVARCHAR(40) NOT NULL,
  Country NVARCHAR(15) NULL,
  Phone VARCHAR(24) NULL,
  Active BIT NOT NULL
)
CREATE TABLE Items (
  ItemID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  SupplierID INT NOT NULL,
  ItemName NVARCHAR(50) NOT NULL,
  UnitPrice MONEY NOT NULL,
  WeightKg DECIMAL(8,3) NULL,
  Rating REAL NULL,
  InStock SMALLINT NOT NULL,
  Added DATETIME NOT NULL,
  Code UNIQUEIDENTIFIER NULL,
  Notes NVARCHAR(MAX) NULL
)
CREATE TABLE Deliveries (
  DeliveryID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ItemID INT NOT NULL,
  Quantity INT NOT NULL,
  DeliveredOn DATE NOT NULL,
  Distance FLOAT NULL,
  Signature VARBINARY(16) NULL
)
GO
INSERT INTO Suppliers (CompanyName, Country, Phone, Active) VALUES
  (N'Nordbrise Teehandel', N'Germany', '+49 40 1234 5678', 1),
  (N'Café São Bento', N'Brazil', NULL, 1),
  (N'Kiri Ceramics', N'Japan', NULL, 0)
INSERT INTO Items (SupplierID, ItemName, UnitPrice, WeightKg, Rating, InStock, Added, Code, Notes) VALUES
  (1, N'Earl Grey, loose', 8.50, 0.250, 4.5, 120, '2024-03-01T09:15:00', 'B2E7C9A0-1F4D-4C1E-9A57-3D2F6B8E0C11', N'Bergamot from Calabria.'),
  (1, N'Rooibos', 6.20, 0.200, 4.1, 80, '2024-03-01T09:20:00', NULL, NULL),
  (2, N'Espresso beans', 14.90, 1.000, 4.8, 45, '2024-04-12T14:00:00', '0D5A2E61-7B3C-4F09-8E14-C6A9B2D4F750', N'Dark roast; "Sul de Minas".'),
  (3, N'Tea bowl (chawan)', 39.00, 0.480, NULL, 7, '2024-05-20T11:45:30', NULL, N'Hand-thrown, each one differs.')
INSERT INTO Deliveries (ItemID, Quantity, DeliveredOn, Distance, Signature) VALUES
  (1, 40, '2024-06-03', 612.5, 0x4F4B),
  (3, 10, '2024-06-04', 9870.25, NULL),
  (4, 2, '2024-06-10', 9321.0, 0x01020304)
GO
CREATE VIEW ItemsBySupplier AS
  SELECT s.CompanyName, i.ItemName, i.UnitPrice, i.InStock
  FROM Items i JOIN Suppliers s ON s.SupplierID = i.SupplierID
GO
